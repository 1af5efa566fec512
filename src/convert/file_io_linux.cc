#include "convert/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/interrupt.h"
#include "base/messages.h"
#include "convert/file_io_shared.h"
#include "convert/path_rules.h"

namespace brindlecast {

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

// What a file that is neither a regular one nor a folder nor a link is.
SpecialFile special_file(mode_t mode) {
  if (S_ISFIFO(mode))
    return SpecialFile::kPipe;
  if (S_ISCHR(mode))
    return SpecialFile::kCharacterDevice;
  if (S_ISBLK(mode))
    return SpecialFile::kBlockDevice;
  if (S_ISSOCK(mode))
    return SpecialFile::kSocket;
  return SpecialFile::kOther;
}

// What a file that is not a regular one is, in words.
const char* kind_of(mode_t mode) {
  return S_ISDIR(mode) ? messages::kAFolder : special_file_words(special_file(mode));
}

// Runs the system call `call` again while a signal cuts it short, but
// not past Ctrl+C. Returns what it last returned (errno set on -1).
template <typename Call>
int again_on_signal(Call call) {
  while (true) {
    int result = call();
    if (result != -1 || errno != EINTR)
      return result;
    check_interrupt();
  }
}

// Opens `name` in the folder `dir` with `flags`, which hold O_NONBLOCK, so
// that a pipe without a partner or a device cannot hold the program here. A
// file under a lease of another program refuses a non-blocking open; that
// one is then opened again in the ordinary way, which waits until the lease
// is given up (or Ctrl+C). Returns -1 with errno set on failure.
int open_without_waiting(int dir, const std::string& name, int flags) {
  int fd = again_on_signal([&] { return ::openat(dir, name.c_str(), flags); });
  if (fd >= 0 || errno != EWOULDBLOCK)
    return fd;
  return again_on_signal([&] { return ::openat(dir, name.c_str(), flags & ~O_NONBLOCK); });
}

// Back to blocking reads and writes, now that the file is known to be a
// regular one.
void make_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1 && (flags & O_NONBLOCK))
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Whether the permission bits let the user write to a file of `st`, as they
// would for a user whose rights do not override them.
bool bits_allow_writing(const struct stat& st) {
  if (st.st_uid == geteuid())
    return (st.st_mode & S_IWUSR) != 0;
  bool in_group = st.st_gid == getegid();
  if (!in_group) {
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) == count)
      for (gid_t g : groups)
        in_group = in_group || g == st.st_gid;
  }
  return (st.st_mode & (in_group ? S_IWGRP : S_IWOTH)) != 0;
}

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Refuses what is not a regular file, then makes reads blocking again.
// Returns the identity of the file.
FileIdentity check_input(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    fail(messages::kCannotOpen, path);
  // Reading a folder fails only at the first read; say it plainly now.
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    fail(messages::kCannotRead, path);
  }
  // The file is read twice, the first time for its first line only: what
  // a pipe or a device gives once is gone (or never ends, as /dev/zero).
  if (!S_ISREG(st.st_mode))
    refuse(messages::kCannotRead, path,
           messages::not_a_file(messages::kRegularFile, kind_of(st.st_mode), true));
  make_blocking(fd);
  return identity_of(st);
}

// What is at `name` in `dir` (see check_replaceable), not followed: only
// its metadata is read. Throws, naming `path`, where that cannot be had.
AtTheName what_is_at(int dir, const std::string& name, const std::string& path,
                     const FileIdentity* input) {
  AtTheName at;
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return at;  // nothing there
    fail(messages::kCannotCreate, path);
  }
  if (S_ISLNK(st.st_mode)) {
    at.what = AtTheName::What::kLink;
    struct stat target;
    at.is_input = input != nullptr && fstatat(dir, name.c_str(), &target, 0) == 0 &&
                  identity_of(target) == *input;
  } else if (S_ISDIR(st.st_mode)) {
    at.what = AtTheName::What::kFolder;
  } else if (!S_ISREG(st.st_mode)) {
    at.what = AtTheName::What::kSpecial;
    at.special = special_file(st.st_mode);
  } else {
    at.what = AtTheName::What::kFile;
    at.is_input = input != nullptr && identity_of(st) == *input;
    // Root could write anyway; a file that its permissions keep from being
    // written is refused to everyone alike.
    if (geteuid() == 0) {
      if (!bits_allow_writing(st))
        at.not_writable = std::make_error_code(std::errc::permission_denied);
    } else if (faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) {
      at.not_writable = std::error_code(errno, std::generic_category());
    }
  }
  return at;
}

// The final component of `path`, the name it has in its folder.
std::string name_in_folder(const std::string& path) { return split_native_path(path).name; }

// Creates a hidden file through `create(name)`, which returns -1 with errno
// set on failure; returns its name. Throws as a failure to create `path`;
// where every name tried was taken, says so rather than that `path` exists.
template <typename Create>
std::string make_hidden(Create create, const std::string& path) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t clock = (static_cast<uint64_t>(now.tv_sec) << 20) ^ static_cast<uint64_t>(now.tv_nsec);
  int error = 0;
  std::string name =
      create_hidden(static_cast<uint64_t>(getpid()), clock, [&](const std::string& candidate) {
        if (create(candidate) == 0)
          return Created::kMade;
        error = errno;
        return error == EEXIST ? Created::kTaken : Created::kFailed;
      });
  if (name.empty() && error == EEXIST)
    refuse(messages::kCannotCreate, path, messages::kHiddenNamesTaken);
  if (name.empty()) {
    errno = error;
    fail(messages::kCannotCreate, path);
  }
  return name;
}

// Gives the unnamed file `fd` the name `name` in the folder `dir`; fails
// with EEXIST when something is there.
int link_unnamed(int fd, int dir, const std::string& name) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return again_on_signal(
      [&] { return linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW); });
}

// Moves `from` to `to` in the folder `dir` where nothing is at `to`; fails
// with EEXIST when something is. Where the file system cannot rename that
// way, a second name is linked, which is never given where something is;
// without links either, the name is reserved by creating it exclusively
// and then renamed over.
int rename_without_replacing(int dir, const std::string& from, const std::string& to) {
  int result = again_on_signal(
      [&] { return renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE); });
  if (result == 0 || (errno != EINVAL && errno != ENOSYS))
    return result;
  result = again_on_signal([&] { return linkat(dir, from.c_str(), dir, to.c_str(), 0); });
  if (result == 0) {
    unlinkat(dir, from.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP)
    return result;
  int reserved = again_on_signal([&] {
    return openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  if (reserved < 0)
    return -1;
  // The reservation is the program's own until the file is renamed onto it.
  remove_on_fatal_signal(dir, to.c_str(), reserved);
  ::close(reserved);
  result = again_on_signal([&] { return renameat(dir, from.c_str(), dir, to.c_str()); });
  if (result != 0) {
    int error = errno;
    unlinkat(dir, to.c_str(), 0);
    errno = error;
  }
  keep_on_fatal_signal(to.c_str());
  return result;
}

// The descriptor `handle` owns; -1 for none.
int fd_of(const FileHandle& handle) { return static_cast<int>(handle.native()); }

// Closes `handle`; a failure to close throws, naming `path`.
void close_handle(FileHandle& handle, const std::string& path) {
  if (!handle.close())
    fail(messages::kCannotClose, path);
}

}  // namespace

bool FileHandle::close() {
  if (native_ == kNone)
    return true;
  int fd = static_cast<int>(release());
  // After close() the descriptor is gone whatever it returns; EINTR only
  // means the close could not report the outcome.
  return ::close(fd) == 0 || errno == EINTR;
}

Folder::Folder(const std::string& file_path) : path(split_native_path(file_path).folder) {
  // Only a handle to the folder, not to what is in it: it needs no right
  // to read the folder, only to reach it, as opening the file by its path
  // did.
  const char* open_path = path.empty() ? "." : path.c_str();
  int fd = again_on_signal([&] { return ::open(open_path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0)
    fail(messages::kCannotOpen, file_path);
  handle_ = FileHandle(fd);
}

InputFile::InputFile(const Folder& folder, const std::string& p) : path(p), identity{} {
  std::string name = name_in_folder(path);
  int dir = fd_of(folder.handle_);
  handle_ =
      FileHandle(open_without_waiting(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!handle_.is_open()) {
    // A socket cannot be opened at all: say what it is.
    struct stat st;
    if (errno == ENXIO && fstatat(dir, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
      refuse(messages::kCannotRead, path,
             messages::not_a_file(messages::kRegularFile, kind_of(st.st_mode), true));
    fail(messages::kCannotOpen, path);
  }
  int fd = fd_of(handle_);
  identity = check_input(fd, path);
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

InputFile::InputFile(const std::string& p) : InputFile(Folder(p), p) {}

size_t InputFile::read(char* buffer, size_t capacity) {
  // The size that the system states is not trusted (files under /proc
  // state 0): the file ends where a read returns nothing.
  while (true) {
    ssize_t n = ::read(fd_of(handle_), buffer, capacity);
    if (n >= 0)
      return static_cast<size_t>(n);
    if (errno != EINTR)
      fail(messages::kCannotRead, path);
    check_interrupt();
  }
}

void InputFile::rewind() {
  if (lseek(fd_of(handle_), 0, SEEK_SET) != 0)
    fail(messages::kCannotRead, path);
}

void InputFile::close() { close_handle(handle_, path); }

// The folder is held again through a second descriptor of the same open
// folder, its own for as long as it lives.
OutputFile::OutputFile(const Folder& folder, const std::string& target)
    : path(target), folder_(folder, FileHandle(fcntl(fd_of(folder.handle_), F_DUPFD_CLOEXEC, 0))) {
  if (!folder_.handle_.is_open())
    fail(messages::kCannotCreate, path);
  int dir = fd_of(folder_.handle_);
#ifdef O_TMPFILE
  // An unnamed file leaves nothing behind whatever ends the program, even
  // SIGKILL. It is named later through /proc, which must be there.
  if (access("/proc/self/fd", X_OK) == 0) {
    int fd =
        again_on_signal([&] { return ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      handle_ = FileHandle(fd);
      return;
    }
    // Where the file system (or the kernel) cannot make one, a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      fail(messages::kCannotCreate, path);
  }
#endif
  int fd = -1;
  hidden_name_ = make_hidden(
      [&](const std::string& name) {
        fd = again_on_signal([&] {
          return ::openat(dir, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        });
        return fd >= 0 ? 0 : -1;
      },
      path);
  handle_ = FileHandle(fd);
  remove_on_fatal_signal(dir, hidden_name_.c_str(), fd);
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::discard() {
  handle_.close();
  if (hidden_name_.empty())
    return "";
  std::string left;
  if (unlinkat(fd_of(folder_.handle_), hidden_name_.c_str(), 0) != 0 && errno != ENOENT)
    left = messages::left_behind(join_native_path(folder_.path, hidden_name_),
                                 std::generic_category().message(errno));
  keep_on_fatal_signal(nullptr);
  hidden_name_.clear();
  return left;
}

void OutputFile::write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_of(handle_), data, size);
    if (n < 0) {
      if (errno != EINTR)
        fail(messages::kCannotWrite, path);
      check_interrupt();
      continue;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void check_replaceable(const Folder& folder, const std::string& path, const FileIdentity* input) {
  refuse_unreplaceable(what_is_at(fd_of(folder.handle_), name_in_folder(path), path, input), path);
}

// The unnamed file stays open until it has a name (there is no other way
// to give it one); on the local file systems that make such files, closing
// reports nothing that writing did not. A named one is closed first, so
// that a failure to close stops it from being put in place.
bool place_new(OutputFile& file, const std::string& path) {
  int dir = fd_of(file.folder_.handle_);
  std::string name = name_in_folder(path);
  int result;
  if (file.hidden_name_.empty()) {
    result = link_unnamed(fd_of(file.handle_), dir, name);
    if (result == 0)
      close_handle(file.handle_, file.path);
  } else {
    close_handle(file.handle_, file.path);
    result = rename_without_replacing(dir, file.hidden_name_, name);
  }
  if (result != 0) {
    if (errno == EEXIST)
      return false;
    fail(messages::kCannotCreate, path);
  }
  file.hidden_name_.clear();
  keep_on_fatal_signal(nullptr);
  return true;
}

namespace {

// The file named `name` in `dir`, held open (only as a place: nothing is read,
// so any kind of file is harmless) so that the rename that replaces it does
// not free its bytes then and there; nothing where that cannot be had.
FileHandle hold_replaced(int dir, const std::string& name) {
  return FileHandle(openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

// Whether a failure to change a file's mode, `error`, says only that the
// file system cannot: it keeps no modes, or none that the user may set.
bool sets_no_modes(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

// Closes `held` (where it holds anything) on a thread of its own, or here
// where no thread can be started. Once replaced, a file is freed with the
// last reference to it, page by page of its cached bytes: for a CSV of
// 240 MiB, 0.10 s of the 0.14 s that the rename took on our VM, against
// 0.03 s for the rename alone (ext4 starts writing the new file's bytes
// then). The thread is detached, not joined: joining it would wait for the
// very freeing that it takes off the cycle. It touches nothing but the
// descriptor it owns, and should the program end before it closes that, the
// system does. Keeps errno, for the failure of the rename that came before.
void let_go_elsewhere(FileHandle held) {
  if (!held.is_open())
    return;
  int saved = errno;
  try {
    std::thread([owned = std::move(held)]() mutable { owned.close(); }).detach();
  } catch (const std::system_error&) {
    // No thread: the callable that owned the descriptor closed it here.
  }
  errno = saved;
}

}  // namespace

void place_over(OutputFile& file, const std::string& path) {
  int dir = fd_of(file.folder_.handle_);
  std::string name = name_in_folder(path);
  if (file.hidden_name_.empty()) {
    // Only a name can be renamed: a hidden one first.
    int fd = fd_of(file.handle_);
    file.hidden_name_ =
        make_hidden([&](const std::string& hidden) { return link_unnamed(fd, dir, hidden); }, path);
    remove_on_fatal_signal(dir, file.hidden_name_.c_str(), fd);
  }
  // What the user set on the file replaced stays: its permissions, where
  // the file system keeps them (FAT through FUSE, say, does not).
  struct stat old;
  FileHandle replaced;
  if (fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    mode_t mode = old.st_mode & 0777;
    int changed = file.handle_.is_open() ? fchmod(fd_of(file.handle_), mode)
                                         : fchmodat(dir, file.hidden_name_.c_str(), mode, 0);
    if (changed != 0 && !sets_no_modes(errno))
      fail(messages::kCannotCreate, path);
    replaced = hold_replaced(dir, name);
  }
  close_handle(file.handle_, file.path);
  bool renamed = again_on_signal([&] {
                   return renameat(dir, file.hidden_name_.c_str(), dir, name.c_str());
                 }) == 0;
  let_go_elsewhere(std::move(replaced));
  if (!renamed)
    fail(messages::kCannotCreate, path);
  file.hidden_name_.clear();
  keep_on_fatal_signal(nullptr);
}

bool path_exists(const Folder& folder, const std::string& path) {
  struct stat st;
  if (fstatat(fd_of(folder.handle_), name_in_folder(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  // Only these tell that nothing is there; after any other failure (an I/O
  // error, a folder that cannot be searched) the name may well be taken.
  return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG;
}

void check_name_length(const Folder& folder, const std::string& path) {
  long most = fpathconf(fd_of(folder.handle_), _PC_NAME_MAX);
  if (most > 0 && name_in_folder(path).size() > static_cast<size_t>(most)) {
    errno = ENAMETOOLONG;
    fail(messages::kCannotCreate, path);
  }
}

std::string present_path(const Folder& folder, const std::string& path) {
  struct stat held, named;
  const char* folder_path = folder.path.empty() ? "." : folder.path.c_str();
  if (fstat(fd_of(folder.handle_), &held) != 0 ||
      (stat(folder_path, &named) == 0 && identity_of(named) == identity_of(held)))
    return path;
  // Moved or replaced meanwhile: where the held folder is now. The system's
  // name for it is taken only where it leads back to the folder: for one
  // that was removed it is the last path and " (deleted)", no path at all.
  std::string self = "/proc/self/fd/" + std::to_string(fd_of(folder.handle_));
  std::vector<char> target(PATH_MAX + 1);
  ssize_t n = readlink(self.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size() || target[0] != '/')
    refuse(messages::kCannotTellWhere, path, messages::kFolderMoved);
  std::string now(target.data(), static_cast<size_t>(n));
  if (held.st_nlink == 0 || stat(now.c_str(), &named) != 0 ||
      identity_of(named) != identity_of(held))
    refuse(messages::kCannotTellWhere, path, messages::kFolderMoved);
  return join_native_path(now, name_in_folder(path));
}

uint64_t input_size(const InputFile& file) {
  struct stat st;
  if (fstat(fd_of(file.handle_), &st) != 0 || st.st_size < 0)
    return 0;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace brindlecast
