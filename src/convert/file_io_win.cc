#include "convert/file_io.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "base/windows_api.h"
#include "base/interrupt.h"

namespace {

constexpr std::intptr_t kClosed = -1;  // INVALID_HANDLE_VALUE

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void fail(const char* what, const std::string& path) {
  DWORD error = GetLastError();
  // Ctrl+C cancels a blocking call (ERROR_OPERATION_ABORTED): that is the
  // interrupt, not a failure of the file.
  check_interrupt();
  throw_windows_error(error, std::string(what) + " " + path);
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

[[noreturn]] void refuse(const char* what, const std::string& path, const std::string& why) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + why);
}

// What a handle that is not a disk file is, in words.
const char* kind_of(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return "a pipe";
    case FILE_TYPE_CHAR:
      return "a character device or a console";
    default:
      return "a device";
  }
}

// Whether `a` and the file at `path` are the same file: the same volume
// and the same file ID. A path that cannot be opened names no file.
bool same_file(HANDLE a, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info_a, info_b;
  if (!GetFileInformationByHandle(a, &info_a))
    return false;
  // No access asked for: only the identity is read. Folders need the flag.
  HANDLE b = CreateFileW(native_path(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (b == INVALID_HANDLE_VALUE)
    return false;
  bool same = GetFileInformationByHandle(b, &info_b) &&
              info_a.dwVolumeSerialNumber == info_b.dwVolumeSerialNumber &&
              info_a.nFileIndexHigh == info_b.nFileIndexHigh &&
              info_a.nFileIndexLow == info_b.nFileIndexLow;
  CloseHandle(b);
  return same;
}

// Whether the files at paths `a` and `b` (links followed) are the same.
bool same_file(const std::string& a, const std::string& b) {
  HANDLE h = CreateFileW(native_path(a).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  bool same = same_file(h, b);
  CloseHandle(h);
  return same;
}

// Refuses what must not be written (see OutputFile), then empties a file
// that was there already.
void check_output(HANDLE h, bool created, const std::string& path,
                  const std::string& protected_path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK)
    refuse("cannot create", path, std::string("not a disk file but ") + kind_of(h));
  if (!GetFileInformationByHandle(h, &info))
    fail("cannot create", path);
  // Opened as itself, not followed: a symbolic link, a junction, a mount point.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Where it leads to the input (same_file follows it), say so.
    if (!protected_path.empty() && same_file(path, protected_path))
      refuse("cannot create", path, "it is a link to the input file, which would be overwritten");
    refuse("cannot create", path, "it is a link (reparse point), which is not followed");
  }
  if (!protected_path.empty() && same_file(h, protected_path))
    refuse("cannot create", path, "it is the input file, which would be overwritten");
  if (created)
    return;
  // Windows itself refuses to write a read-only file, to administrators
  // too; say so also where the system would not (Wine as root).
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    throw_windows_error(ERROR_ACCESS_DENIED, "cannot create " + path);
  if (!SetEndOfFile(h))  // the file pointer is at its start
    fail("cannot create", path);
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
  // The file is read twice, the first time for its first line only: what
  // a pipe or a device gives once is gone.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    std::string kind = kind_of(h);
    CloseHandle(h);
    refuse("cannot read", path, "not a disk file but " + kind + ", which cannot be read twice");
  }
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

OutputFile::OutputFile(const std::string& p, const std::string& protected_path)
    : path(p), handle(kClosed) {
  // Not locked against other programs while it is written. Opened without
  // emptying it and without following a link, so that the checks come
  // first and are made on the very file that will be written.
  HANDLE h = CreateFileW(native_path(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE)
    fail("cannot create", path);
  bool created = GetLastError() != ERROR_ALREADY_EXISTS;
  try {
    check_output(h, created, path, protected_path);
  } catch (...) {
    CloseHandle(h);
    throw;
  }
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
