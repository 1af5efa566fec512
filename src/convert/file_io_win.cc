#include "convert/file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include "base/interrupt.h"
#include "base/messages.h"
#include "base/windows_api.h"
#include "convert/file_io_shared.h"
#include "convert/path_rules.h"

namespace brindlecast {

namespace {

// The HANDLE `handle` owns; INVALID_HANDLE_VALUE for none.
HANDLE as_handle(const FileHandle& handle) { return reinterpret_cast<HANDLE>(handle.native()); }

// `h` (INVALID_HANDLE_VALUE for none), owned.
FileHandle owned(HANDLE h) { return FileHandle(reinterpret_cast<std::intptr_t>(h)); }

[[noreturn]] void fail(const char* what, const std::string& path) {
  DWORD error = GetLastError();
  // Ctrl+C cancels a blocking call (ERROR_OPERATION_ABORTED): that is the
  // interrupt, not a failure of the file.
  check_interrupt();
  throw_windows_error(error, std::string(what) + " " + path);
}

// Whether `error` says that another program holds the file: open without
// sharing what this step needs, or a part of it locked.
bool held_error(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Throws the failure `error` of a step of writing the CSV. Where another
// program holds the file (`held`, or the error says so), the description
// says so in the program's words, and what to do, before the system's text.
[[noreturn]] void fail_output(const char* what, const std::string& path, DWORD error,
                              bool held = false) {
  check_interrupt();
  if (held || held_error(error))
    throw_windows_error(error, messages::file_failure(what, path, messages::kHeldByAnotherProgram));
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

// Whether another program has the file at `path` open without sharing the
// right to delete it, as a move or a replacement onto it needs: such a move
// fails as "access denied", which a real lack of rights gives too. Opening
// it for that right alone tells them apart.
bool held_elsewhere(const std::wstring& path) {
  HANDLE h = CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return held_error(GetLastError());
  CloseHandle(h);
  return false;
}

// Whether the failure `error` of a step on the files `paths` (a move or a
// replacement names two) is another program holding one of them.
bool held_by_another(DWORD error, std::initializer_list<const std::wstring*> paths) {
  if (held_error(error))
    return true;
  if (error != ERROR_ACCESS_DENIED && error != ERROR_UNABLE_TO_REMOVE_REPLACED)
    return false;
  for (const std::wstring* path : paths)
    if (held_elsewhere(*path))
      return true;
  return false;
}

// Runs `attempt` (true on success, else the error in GetLastError) again
// while another program holds one of `paths`, as a virus scanner or an
// indexer holds a new or changed file for a moment: short pauses, about a
// second in all, which Ctrl+C ends at once (Interrupted). Returns whether it
// succeeded in the end; GetLastError() then tells the last failure, and
// `held` whether another program held the file then.
template <typename Attempt>
bool retry_while_held(Attempt attempt, std::initializer_list<const std::wstring*> paths,
                      bool& held) {
  held = false;
  DWORD waited = 0;
  for (DWORD pause = 10;; pause = std::min<DWORD>(pause * 2, 100)) {
    if (attempt())
      return true;
    DWORD error = GetLastError();
    held = held_by_another(error, paths);
    if (!held || waited >= 1000) {
      SetLastError(error);
      return false;
    }
    if (HANDLE wake = static_cast<HANDLE>(interrupt_event()))
      WaitForSingleObject(wake, pause);
    else
      Sleep(pause);
    check_interrupt();
    waited += pause;
  }
}

// What a handle that is not a disk file is, in words.
const char* kind_of(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return messages::kAWindowsPipe;
    case FILE_TYPE_CHAR:
      return messages::kACharacterDeviceOrConsole;
    default:
      return messages::kADevice;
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

// What the handle `h`, opened at `path` without following a link, is (see
// check_replaceable). Throws, naming `path`, where that cannot be had.
AtTheName what_is_at(HANDLE h, const std::string& path, const FileIdentity* input) {
  AtTheName at;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_PIPE:
      at.what = AtTheName::What::kSpecial;
      at.special = SpecialFile::kPipe;
      return at;
    case FILE_TYPE_CHAR:
      at.what = AtTheName::What::kSpecial;
      at.special = SpecialFile::kCharacterDevice;
      return at;
    default:
      at.what = AtTheName::What::kSpecial;
      return at;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info))
    fail(messages::kCannotCreate, path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Opened as itself: a symbolic link, a junction, a mount point. Whether
    // it leads to the input is asked of where it leads (is_file follows it).
    at.what = AtTheName::What::kLink;
    at.is_input = input != nullptr && is_file(path, *input);
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    at.what = AtTheName::What::kFolder;
  } else {
    at.what = AtTheName::What::kFile;
    at.is_input = input != nullptr && identity_of(info) == *input;
    // Windows itself refuses to replace a read-only file, to administrators
    // too; it is refused also where the system would not (Wine as root).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
      at.not_writable = std::make_error_code(std::errc::permission_denied);
  }
  return at;
}

// Where the file named `hidden_name` in `folder` is, as a path.
std::string hidden_path(const Folder& folder, const std::string& hidden_name) {
  return join_native_path(folder.path, hidden_name);
}

// Marks the file open as `h` to be removed when it is closed (`remove`), or
// no longer. Fails with the system's error in GetLastError().
bool mark_for_deletion(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Completes the CSV open as `handle`, at `hidden` while it is written and
// `path` (its target) in failures: keeps it from being removed on closing,
// closes it (a failure to close is one of writing) and lets its attributes
// be those of a plain file, as the CSV's should be. From here on until it
// is put in place, a process ended from outside would leave it: the move
// follows at once.
void complete(FileHandle& handle, const std::string& hidden, const std::string& path) {
  if (!handle.is_open())
    return;
  if (!mark_for_deletion(as_handle(handle), false))
    fail_output(messages::kCannotCreate, path, GetLastError());
  if (!handle.close())
    fail_output(messages::kCannotClose, path, GetLastError());
  SetFileAttributesW(native_path(hidden).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The security descriptor (its access list) of the file at `path`, as
// bytes; empty where it cannot be read.
std::string security_of(const std::wstring& path) {
  DWORD size = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::string descriptor(size, '\0');
  if (size == 0 ||
      !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
    return "";
  return descriptor;
}

// Gives the file at `path`, which replaced another one, what the user had
// set on that one: its attributes `attributes` (hidden, system, not indexed;
// archive set, as for any new content) and its access list `security`.
// Windows's ReplaceFileW carries them over itself; Wine's does not. Where
// they cannot be set, the file stays as it is: it is in place, whole.
void keep_what_the_user_set(const std::wstring& path, DWORD attributes,
                            const std::string& security) {
  constexpr DWORD kKept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    DWORD wanted = (attributes & kKept) | FILE_ATTRIBUTE_ARCHIVE;
    DWORD now = GetFileAttributesW(path.c_str());
    if (now == INVALID_FILE_ATTRIBUTES || (now & (kKept | FILE_ATTRIBUTE_ARCHIVE)) != wanted)
      SetFileAttributesW(path.c_str(), wanted);
  }
  if (!security.empty() && security_of(path) != security)
    SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, const_cast<char*>(security.data()));
}

// A name of the program's own in `folder` at which nothing is, for the
// file that place_over replaces while it does so; empty if none is found.
std::wstring backup_path(const Folder& folder) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  std::string name = create_hidden(
      GetCurrentProcessId(), static_cast<uint64_t>(now.QuadPart), [&](const std::string& name) {
        std::wstring at = native_path(join_native_path(folder.path, name));
        if (GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES)
          return Created::kTaken;
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Created::kMade : Created::kFailed;
      });
  return name.empty() ? L"" : native_path(join_native_path(folder.path, name));
}

// A second handle of what `handle` holds (nothing for nothing); nothing,
// with the system's error in GetLastError(), where it cannot be had.
FileHandle duplicate(const FileHandle& handle) {
  HANDLE self = GetCurrentProcess(), copy = INVALID_HANDLE_VALUE;
  if (!handle.is_open() ||
      !DuplicateHandle(self, as_handle(handle), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return FileHandle();
  return owned(copy);
}

}  // namespace

bool FileHandle::close() {
  if (native_ == kNone)
    return true;
  return CloseHandle(reinterpret_cast<HANDLE>(release())) != 0;
}

Folder::Folder(const std::string& file_path) : path(split_native_path(file_path).folder) {
  // Held without sharing the right to delete: nobody can rename or remove
  // the folder (or a folder above it) while the cycle works in it.
  // Names in the device namespace ("\\.\pipe\...") have no folder to hold.
  if (file_path.rfind("\\\\.\\", 0) == 0 || file_path.rfind("//./", 0) == 0)
    return;
  std::string open_path = path.empty() ? "." : path.back() == ':' ? path + "." : path;
  HANDLE h = CreateFileW(native_path(open_path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    fail(messages::kCannotOpen, file_path);
  handle_ = owned(h);
}

InputFile::InputFile(const Folder&, const std::string& p) : path(p), identity{} {
  // The folder is held: the path leads into it. Others may go on reading,
  // writing or renaming the file meanwhile, as on Linux. A folder
  // fails here already ("access is denied").
  handle_ = owned(CreateFileW(native_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle_.is_open())
    fail(messages::kCannotOpen, path);
  HANDLE h = as_handle(handle_);
  // The file is read twice, the first time for its first line only: what
  // a pipe or a device gives once is gone. (A failure from here on closes
  // the file as it passes: handle_ owns it.)
  if (GetFileType(h) != FILE_TYPE_DISK)
    refuse(messages::kCannotRead, path,
           messages::not_a_file(messages::kDiskFile, kind_of(h), true));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    DWORD error = GetLastError();
    throw_windows_error(error, std::string(messages::kCannotOpen) + " " + path);
  }
  identity = identity_of(info);
}

InputFile::InputFile(const std::string& p) : InputFile(Folder(p), p) {}

size_t InputFile::read(char* buffer, size_t capacity) {
  DWORD n = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 30));
  if (!ReadFile(as_handle(handle_), buffer, want, &n, nullptr))
    fail(messages::kCannotRead, path);
  return n;
}

void InputFile::rewind() {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(as_handle(handle_), start, nullptr, FILE_BEGIN))
    fail(messages::kCannotRead, path);
}

void InputFile::close() {
  if (!handle_.close())
    fail(messages::kCannotClose, path);
}

// The folder is held again through a second handle of it, its own for as
// long as it lives (none where the folder has none).
OutputFile::OutputFile(const Folder& folder, const std::string& target)
    : path(target), folder_(folder, duplicate(folder.handle_)) {
  if (folder.handle_.is_open() && !folder_.handle_.is_open())
    fail_output(messages::kCannotCreate, path, GetLastError());
  // Hidden while it is written, and shared for reading only: nobody
  // writes to it but this program.
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // It may be deleted by this handle: it is marked for deletion at once,
  // so that the system removes it however the process ends (killed from
  // outside as well) until complete() takes the mark away.
  hidden_name_ = create_hidden(
      GetCurrentProcessId(), static_cast<uint64_t>(now.QuadPart), [&](const std::string& name) {
        handle_ = owned(CreateFileW(native_path(join_native_path(folder_.path, name)).c_str(),
                                    GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (handle_.is_open())
          return Created::kMade;
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::kTaken
                                                                           : Created::kFailed;
      });
  if (hidden_name_.empty())
    fail_output(messages::kCannotCreate, path, GetLastError());
  if (!mark_for_deletion(as_handle(handle_), true)) {
    DWORD error = GetLastError();
    handle_.close();
    DeleteFileW(native_path(hidden_path(folder_, hidden_name_)).c_str());
    hidden_name_.clear();
    fail_output(messages::kCannotCreate, path, error);
  }
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::discard() {
  handle_.close();  // still marked: closing it removes it
  if (hidden_name_.empty())
    return "";
  std::string left;
  const std::string hidden = hidden_path(folder_, hidden_name_);
  if (!DeleteFileW(native_path(hidden).c_str())) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
      left = messages::left_behind(hidden, windows_category().message(static_cast<int>(error)));
  }
  hidden_name_.clear();
  return left;
}

void OutputFile::write(const char* data, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(as_handle(handle_), data, chunk, &n, nullptr))
      fail_output(messages::kCannotWrite, path, GetLastError());
    if (n == 0)  // would otherwise loop for ever
      throw_windows_error(ERROR_WRITE_FAULT, std::string(messages::kCannotWrite) + " " + path);
    data += n;
    size -= n;
  }
}

void check_replaceable(const Folder&, const std::string& path, const FileIdentity* input) {
  // Opened without following a link, so that the checks are made on what
  // is there itself, and only with the right that replacing it takes: not
  // to write, so that it is never opened for writing (where a file that is
  // locked against that right is refused), and closed again at once.
  const std::wstring wide = native_path(path);
  FileHandle there;
  bool held = false;
  retry_while_held(
      [&] {
        there = owned(CreateFileW(
            wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return there.is_open();
      },
      {}, held);
  if (!there.is_open()) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
      return;  // nothing there
    fail_output(messages::kCannotCreate, path, error, held);
  }
  AtTheName at = what_is_at(as_handle(there), path, input);
  there.close();
  refuse_unreplaceable(at, path);
}

bool place_new(OutputFile& file, const std::string& path) {
  const std::string hidden = hidden_path(file.folder_, file.hidden_name_);
  complete(file.handle_, hidden, file.path);
  const std::wstring from = native_path(hidden), to = native_path(path);
  // Without MOVEFILE_REPLACE_EXISTING the move fails where anything is.
  bool held = false;
  if (!retry_while_held([&] { return MoveFileExW(from.c_str(), to.c_str(), 0) != 0; }, {&from, &to},
                        held)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
      return false;
    fail_output(messages::kCannotCreate, path, error, held);
  }
  file.hidden_name_.clear();
  return true;
}

void place_over(OutputFile& file, const std::string& path) {
  const std::string hidden = hidden_path(file.folder_, file.hidden_name_);
  complete(file.handle_, hidden, file.path);
  const std::wstring from = native_path(hidden), to = native_path(path);
  const DWORD attributes = GetFileAttributesW(to.c_str());
  const std::string security = security_of(to);
  // The file replaced is first renamed to a backup name of the program's
  // own, so that every outcome keeps it: without one, ReplaceFileW leaves
  // it deleted when the new file cannot be moved after all
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT) or under another name
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2). With one, the first keeps both
  // names as they were, and after the second the old file is moved back
  // from the backup name. Once the new file is in place, the backup goes.
  const std::wstring backup = backup_path(file.folder_);
  if (backup.empty())
    fail_output(messages::kCannotCreate, path, GetLastError());
  bool held = false;
  if (retry_while_held(
          [&] {
            return ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(),
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                nullptr, nullptr) != 0;
          },
          {&to, &from}, held)) {
    DeleteFileW(backup.c_str());
    keep_what_the_user_set(to, attributes, security);
  } else {
    DWORD error = GetLastError();
    if (GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !MoveFileExW(backup.c_str(), to.c_str(), 0)) {
      DWORD kept = GetLastError();
      throw std::runtime_error(
          messages::file_failure(messages::kCannotCreate, path,
                                 windows_category().message(static_cast<int>(error))) +
          "; " +
          messages::replaced_file_kept_as(wide_to_utf8(backup),
                                          windows_category().message(static_cast<int>(kept))));
    }
    if (error != ERROR_FILE_NOT_FOUND)
      fail_output(messages::kCannotCreate, path, error, held);
    // Nothing is there any more: a plain move.
    if (!retry_while_held(
            [&] { return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; },
            {&to, &from}, held))
      fail_output(messages::kCannotCreate, path, GetLastError(), held);
  }
  file.hidden_name_.clear();
}

bool path_exists(const Folder&, const std::string& path) {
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

void check_name_length(const Folder&, const std::string& path) {
  // Every file system of Windows allows 255 UTF-16 units a name.
  if (utf8_to_wide(split_native_path(path).name).size() > 255)
    throw_windows_error(ERROR_FILENAME_EXCED_RANGE,
                        std::string(messages::kCannotCreate) + " " + path);
}

// The folder is held without the right to move it: it is where it was.
std::string present_path(const Folder&, const std::string& path) { return path; }

uint64_t input_size(const InputFile& file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(as_handle(file.handle_), &size) || size.QuadPart < 0)
    return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

}  // namespace brindlecast
