#include "convert/file_io.h"

#include <windows.h>

#include <algorithm>

#include "convert/windows_api.h"

namespace {

constexpr std::intptr_t kClosed = -1;  // INVALID_HANDLE_VALUE

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void fail(const char* what, const std::string& path) {
  throw_windows_error(GetLastError(), std::string(what) + " " + path);
}

// The path for the wide file functions. A path beyond the classic limit of
// 260 characters gets the extended-length prefix, so that it opens also where
// long paths are not enabled for the whole system.
std::wstring native_path(const std::string& path) {
  std::wstring wide = utf8_to_wide(path);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0)
    return wide;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0)
    return wide;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size())
    return wide;
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0)  // \\server\share
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

void close_handle(std::intptr_t& handle, const std::string& path) {
  HANDLE h = as_handle(handle);
  handle = kClosed;
  if (!CloseHandle(h))
    fail("cannot close", path);
}

}  // namespace

InputFile::InputFile(const std::string& p) : path(p), handle(kClosed) {
  // Others may go on reading, writing or renaming the file meanwhile, as on
  // POSIX systems. A folder fails here already ("access is denied").
  HANDLE h = CreateFileW(native_path(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    fail("cannot open", path);
  handle = reinterpret_cast<std::intptr_t>(h);
}

InputFile::~InputFile() {
  if (handle != kClosed)
    CloseHandle(as_handle(handle));
}

size_t InputFile::read(char* buffer, size_t capacity) {
  DWORD n = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 30));
  if (!ReadFile(as_handle(handle), buffer, want, &n, nullptr))
    fail("cannot read", path);
  return n;
}

void InputFile::close() { close_handle(handle, path); }

OutputFile::OutputFile(const std::string& p) : path(p), handle(kClosed) {
  // Not locked against other programs while it is written.
  HANDLE h = CreateFileW(native_path(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    fail("cannot create", path);
  handle = reinterpret_cast<std::intptr_t>(h);
}

OutputFile::~OutputFile() {
  if (handle != kClosed)
    CloseHandle(as_handle(handle));
}

void OutputFile::write(const char* data, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(as_handle(handle), data, chunk, &n, nullptr))
      fail("cannot write", path);
    if (n == 0)  // would otherwise loop for ever
      throw_windows_error(ERROR_WRITE_FAULT, "cannot write " + path);
    data += n;
    size -= n;
  }
}

void OutputFile::close() { close_handle(handle, path); }

bool path_exists(const std::string& path) {
  return GetFileAttributesW(native_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
