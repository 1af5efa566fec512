#include "convert/file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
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

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Whether the file at `path` (links followed) is the file `input`. A path
// that cannot be opened names no file.
bool is_file(const std::string& path, const FileIdentity& input) {
  // No access asked for: only the identity is read. Folders need the flag.
  HANDLE h = CreateFileW(native_path(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool same = GetFileInformationByHandle(h, &info) && identity_of(info) == input;
  CloseHandle(h);
  return same;
}

// Refuses what must not be replaced (see check_replaceable), on the file
// opened at `path`.
void check_opened_output(HANDLE h, const std::string& path, const FileIdentity* input) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK)
    refuse("cannot create", path, std::string("not a disk file but ") + kind_of(h));
  if (!GetFileInformationByHandle(h, &info))
    fail("cannot create", path);
  // Opened as itself, not followed: a symbolic link, a junction, a mount point.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Where it leads to the input (is_file follows it), say so.
    if (input != nullptr && is_file(path, *input))
      refuse("cannot create", path, "it is a link to the input file, which would be overwritten");
    refuse("cannot create", path, "it is a link (reparse point), which is not followed");
  }
  if (input != nullptr && identity_of(info) == *input)
    refuse("cannot create", path, "it is the input file, which would be overwritten");
  // Windows itself refuses to replace a read-only file, to administrators
  // too; say so also where the system would not (Wine as root).
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    throw_windows_error(ERROR_ACCESS_DENIED, "cannot create " + path);
}

// `path` up to and including its last separator (or its drive, as in
// "C:name"): where a file beside it is named.
std::string folder_prefix(const std::string& path) {
  size_t end = path.find_last_of("/\\");
  if (end != std::string::npos)
    return path.substr(0, end + 1);
  if (path.size() >= 2 && path[1] == ':')
    return path.substr(0, 2);
  return "";
}

// A new name for a hidden file beside `path`. Made from the process, the
// time and a count, so that two programs, or two tries, hardly ever meet;
// a name that is taken all the same is refused by the exclusive creation.
std::string hidden_name(const std::string& path) {
  static uint64_t count = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t mix = (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^
                 static_cast<uint64_t>(now.QuadPart) ^ (++count * 0x9E3779B97F4A7C15u);
  char name[40];
  std::snprintf(name, sizeof name, ".brindlecast-%012llx.tmp",
                static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFu));
  return folder_prefix(path) + name;
}

void close_handle(std::intptr_t& handle, const std::string& path) {
  HANDLE h = as_handle(handle);
  handle = kClosed;
  if (!CloseHandle(h))
    fail("cannot close", path);
}

// Completes `file`: closes it (a failure to close is one of writing) and
// lets its attributes be those of a plain file, as the CSV's should be.
void complete(OutputFile& file) {
  if (file.handle == kClosed)
    return;
  close_handle(file.handle, file.path);
  SetFileAttributesW(native_path(file.temp_path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

InputFile::InputFile(const std::string& p) : path(p), handle(kClosed), identity{} {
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
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    DWORD error = GetLastError();
    CloseHandle(h);
    throw_windows_error(error, "cannot open " + path);
  }
  identity = identity_of(info);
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

void InputFile::rewind() {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(as_handle(handle), start, nullptr, FILE_BEGIN))
    fail("cannot read", path);
}

void InputFile::close() { close_handle(handle, path); }

OutputFile::OutputFile(const std::string& target) : path(target), handle(kClosed) {
  // Hidden while it is written, and shared for reading only: nobody
  // writes to it but this program.
  for (int attempt = 0;; ++attempt) {
    std::string name = hidden_name(target);
    HANDLE h = CreateFileW(native_path(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<std::intptr_t>(h);
      temp_path = name;
      return;
    }
    DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
      fail("cannot create", path);
  }
}

OutputFile::~OutputFile() {
  if (handle != kClosed)
    CloseHandle(as_handle(handle));
  if (!temp_path.empty())
    DeleteFileW(native_path(temp_path).c_str());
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

void check_replaceable(const std::string& path, const FileIdentity* input) {
  // Opened without following a link, so that the checks are made on what
  // is there itself; not emptied, and closed again at once.
  HANDLE h = CreateFileW(native_path(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND)
      return;  // nothing there
    fail("cannot create", path);
  }
  try {
    check_opened_output(h, path, input);
  } catch (...) {
    CloseHandle(h);
    throw;
  }
  CloseHandle(h);
}

bool place_new(OutputFile& file, const std::string& path) {
  complete(file);
  // Without MOVEFILE_REPLACE_EXISTING the move fails where anything is.
  if (!MoveFileExW(native_path(file.temp_path).c_str(), native_path(path).c_str(), 0)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
      return false;
    fail("cannot create", path);
  }
  file.temp_path.clear();
  return true;
}

void place_over(OutputFile& file, const std::string& path) {
  complete(file);
  if (!MoveFileExW(native_path(file.temp_path).c_str(), native_path(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING))
    fail("cannot create", path);
  file.temp_path.clear();
}

bool path_exists(const std::string& path) {
  if (GetFileAttributesW(native_path(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  // Only these tell that nothing is there; after any other failure (access
  // denied, a sharing violation, a share that does not answer) the name
  // may well be taken.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return false;
    default:
      return true;
  }
}

uint64_t input_size(const InputFile& file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(as_handle(file.handle), &size) || size.QuadPart < 0)
    return 0;
  return static_cast<uint64_t>(size.QuadPart);
}
