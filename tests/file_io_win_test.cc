// Files by UTF-8 path on Windows: names outside ASCII and beyond the classic
// 260-character limit, and failures that quote the system's own text.
#include "convert/file_io.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <system_error>

#include "convert/windows_api.h"
#include "test_util.h"

namespace {

std::string read_all(const std::string& path) {
  InputFile in(path);
  std::string bytes;
  char buffer[7];  // small, so that reads end inside the data
  while (size_t n = in.read(buffer, sizeof buffer))
    bytes.append(buffer, n);
  in.close();
  return bytes;
}

void write_all(const std::string& path, const std::string& bytes) {
  OutputFile out(path);
  out.write(bytes.data(), bytes.size());
  out.close();
}

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Under Wine: whether the Unix user is root (Wine names it in WINEUSERNAME).
bool running_as_root() {
  const wchar_t* user = _wgetenv(L"WINEUSERNAME");
  return user != nullptr && std::wstring(user) == L"root";
}

// The Windows error of the failure that `action` throws, and its text.
template <typename Action>
std::system_error failure_of(Action action) {
  try {
    action();
  } catch (const std::system_error& e) {
    return e;
  }
  ADD_FAILURE() << "no failure";
  return std::system_error(0, windows_category());
}

TEST(FileIoWin, NamesOutsideAsciiAreWideNamesOnDisk) {
  TempDir dir;
  const std::string names[] = {
      "caf\xC3\xA9.txt",                // é
      "\xE6\x97\xA5\xE6\x9C\xAC.txt",   // two CJK ideographs
      "\xF0\x9F\x94\x8D scan.csv",      // U+1F50D, a surrogate pair in UTF-16
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(escaped(name));
    const std::string path = dir / name;
    EXPECT_FALSE(path_exists(path));
    write_all(path, "a,b\r\n\xC3\xA9\r\n");
    EXPECT_TRUE(path_exists(path));
    EXPECT_EQ(read_all(path), "a,b\r\n\xC3\xA9\r\n");
    // The system sees the name itself, not its bytes in some code page.
    std::wstring wide = utf8_to_wide(path);
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

TEST(FileIoWin, PathsBeyondTheClassicLimitWork) {
  TempDir dir;
  // Five folders of 60 characters: well beyond 260 in all, each one short
  // enough. Written with forward slashes, as the dialog returns paths.
  std::string folder = dir.path;
  for (char c = 'a'; c < 'f'; ++c) {
    folder += "/" + std::string(60, c);
    std::wstring wide = L"\\\\?\\" + utf8_to_wide(folder);
    for (wchar_t& w : wide)
      if (w == L'/')
        w = L'\\';
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << GetLastError();
  }
  const std::string path = folder + "/in.txt";
  ASSERT_GT(path.size(), 300u);
  EXPECT_FALSE(path_exists(path));
  write_all(path, "x\r\n");
  EXPECT_TRUE(path_exists(path));
  EXPECT_EQ(read_all(path), "x\r\n");
}

TEST(FileIoWin, FailuresNameThePathAndQuoteTheSystem) {
  TempDir dir;
  const std::string missing = dir / "missing.txt";
  std::system_error e = failure_of([&] { InputFile in(missing); });
  EXPECT_EQ(e.code().value(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::string(e.what()),
            "cannot open " + missing + ": " + windows_category().message(ERROR_FILE_NOT_FOUND));

  // A read-only file cannot be emptied and written. (Wine keeps the
  // attribute as a Unix permission, which does not stop root.)
  const std::string read_only = dir / "read-only.csv";
  write_all(read_only, "keep");
  SetFileAttributesW(utf8_to_wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
  if (!(running_under_wine() && running_as_root())) {
    e = failure_of([&] { OutputFile out(read_only); });
    EXPECT_EQ(e.code().value(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(std::string(e.what()).rfind("cannot create " + read_only + ": ", 0), 0u)
        << e.what();
    EXPECT_EQ(read_all(read_only), "keep");
  }
  SetFileAttributesW(utf8_to_wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);

  // A file that another program holds open without sharing it.
  const std::string locked = dir / "locked.csv";
  write_all(locked, "keep");
  HANDLE holder = CreateFileW(utf8_to_wide(locked).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  e = failure_of([&] { OutputFile out(locked); });
  EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
  e = failure_of([&] { InputFile in(locked); });
  EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
  CloseHandle(holder);
  EXPECT_EQ(read_all(locked), "keep");
}

TEST(FileIoWin, AFolderExistsButCannotBeOpenedAsAFile) {
  TempDir dir;
  EXPECT_TRUE(path_exists(dir.path));
  std::system_error e = failure_of([&] { InputFile in(dir.path); });
  EXPECT_EQ(std::string(e.what()).rfind("cannot open " + dir.path + ": ", 0), 0u) << e.what();
  e = failure_of([&] { OutputFile out(dir.path); });
  EXPECT_EQ(std::string(e.what()).rfind("cannot create " + dir.path + ": ", 0), 0u) << e.what();
}

}  // namespace
