// The Windows console: UTF-8 messages shown as Unicode text through
// WriteConsoleW, also when a character is cut by a full buffer, and replies
// read through ReadConsoleW as UTF-8 lines. Runs in a console of its own; a
// console needs a display under Wine, so without one the tests are skipped.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "base/windows_api.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

// A console of the test's own, made once: under Wine, detaching from a
// console that the process made cuts it off from its inherited output.
struct TestConsole {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  std::string problem;  // why there is none
};

const TestConsole& test_console() {
  static const TestConsole console = [] {
    TestConsole c;
    FreeConsole();
    if (!AllocConsole()) {
      c.problem = "no console could be created (error " + std::to_string(GetLastError()) + ")";
      return c;
    }
    c.in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    c.out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    if (!GetConsoleMode(c.in, &mode) || !GetConsoleMode(c.out, &mode))
      c.problem = "the new console has no usable buffers";
    return c;
  }();
  return console;
}

class ConsoleWin : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_in_ = GetStdHandle(STD_INPUT_HANDLE);
    saved_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    const TestConsole& console = test_console();
    if (!console.problem.empty())
      GTEST_SKIP() << console.problem;
    in_ = console.in;
    out_ = console.out;
    SetStdHandle(STD_INPUT_HANDLE, in_);
    SetStdHandle(STD_OUTPUT_HANDLE, out_);
  }

  // The test's own output goes on to where it went before.
  void TearDown() override {
    SetStdHandle(STD_INPUT_HANDLE, saved_in_);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
  }

  // The `count` character cells that end at the cursor.
  std::wstring cells_before_cursor(int count) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_TRUE(GetConsoleScreenBufferInfo(out_, &info));
    int at = info.dwCursorPosition.Y * info.dwSize.X + info.dwCursorPosition.X - count;
    COORD start = {static_cast<SHORT>(at % info.dwSize.X), static_cast<SHORT>(at / info.dwSize.X)};
    std::wstring cells(static_cast<size_t>(count), L'\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterW(out_, cells.data(), count, start, &read));
    cells.resize(read);
    return cells;
  }

  // Puts `text` into the console's input as if typed.
  void type(const std::wstring& text) {
    std::vector<INPUT_RECORD> keys;
    for (wchar_t c : text) {
      INPUT_RECORD key = {};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = TRUE;
      key.Event.KeyEvent.wRepeatCount = 1;
      key.Event.KeyEvent.uChar.UnicodeChar = c;
      if (c == L'\r')
        key.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
      keys.push_back(key);
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, keys.data(), static_cast<DWORD>(keys.size()), &written));
  }

  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE saved_in_ = nullptr;
  HANDLE saved_out_ = nullptr;
};

TEST_F(ConsoleWin, MessagesShowAsUnicodeAlsoWhenABufferCutsACharacter) {
  std::ostream& out = console_output();
  // The output buffer holds 64 KiB: the pictograph's four bytes are split
  // two and two between two writes to the console.
  out << std::string((1 << 16) - 2, 'x') << "\xF0\x9F\x94\x8D \xC3\x97 \xE2\x9A\xA0\xEF\xB8\x8F";
  out.flush();
  // U+1F50D takes two cells, one per UTF-16 unit.
  EXPECT_EQ(cells_before_cursor(9), L"xx\U0001F50D \u00D7 \u26A0\uFE0F");
}

TEST_F(ConsoleWin, RepliesAreReadAsUtf8LinesUntilCtrlZ) {
  // U+FF12 (full-width two), U+00E9 and U+1F50D (a surrogate pair).
  type(L" \uFF12\u00E9\U0001F50D\r");
  std::string line;
  ASSERT_TRUE(std::getline(console_input(), line));
  EXPECT_EQ(line, " \xEF\xBC\x92\xC3\xA9\xF0\x9F\x94\x8D") << escaped(line);
  // Ctrl+Z at the start of a line is the console's end of input.
  type(L"\x1A\r");
  EXPECT_FALSE(std::getline(console_input(), line));
}

}  // namespace
