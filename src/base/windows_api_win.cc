/*
 * Converts text between UTF-8 and UTF-16 with the usual two calls to Windows: one that asks for
 * the size, then one that converts into a buffer of that size. It also supplies an error category
 * whose message() comes from FormatMessageW and is converted to UTF-8. throw_windows_error uses
 * that category.
 */
#include "base/windows_api.h"

#include <windows.h>

#include <climits>

#include "base/messages.h"

namespace brindlecast {

// Empty input, or input longer than INT_MAX (the API takes an int length), gives an empty string;
// a failed size query returns 0 and also leaves it empty.
std::wstring utf8_to_wide(std::string_view text) {
  std::wstring wide;
  if (text.empty() || text.size() > INT_MAX)
    return wide;
  int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string wide_to_utf8(std::wstring_view text) {
  std::string utf8;
  if (text.empty() || text.size() > INT_MAX)
    return utf8;
  int size = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

namespace {

// libstdc++'s system_category() asks FormatMessageA, whose text is in the
// ANSI code page; every text of this program is UTF-8.
struct WindowsCategory : std::error_category {
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text, so the address of `buffer` is passed,
    // cast, in place of a buffer.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || buffer == nullptr)
      return messages::windows_error(static_cast<unsigned long>(code));
    std::wstring_view text(buffer, n);
    // For example, "Access is denied.\r\n" loses its last two units.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
      text.remove_suffix(1);
    std::string utf8 = wide_to_utf8(text);
    // Freed only after the conversion, since `text` points into `buffer`.
    LocalFree(buffer);
    return utf8;
  }
};

}  // namespace

const std::error_category& windows_category() {
  // A single static instance, because categories compare by address.
  static const WindowsCategory category;
  return category;
}

void throw_windows_error(unsigned long code, const std::string& what) {
  throw std::system_error(static_cast<int>(code), windows_category(), what);
}

}  // namespace brindlecast
