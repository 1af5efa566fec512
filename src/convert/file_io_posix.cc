#include "convert/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/interrupt.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

[[noreturn]] void refuse(const char* what, const std::string& path, const std::string& why) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + why);
}

// What a file that is not a regular one is, in words.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode))
    return "a pipe (FIFO)";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISDIR(mode))
    return "a folder";
  return "a special file";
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

// Opens `path` with `flags`, which hold O_NONBLOCK, so that a pipe without
// a partner or a device cannot hold the program here. A file under a lease
// of another program refuses a non-blocking open; that one is then opened
// again in the ordinary way, which waits until the lease is given up (or
// Ctrl+C). Returns -1 with errno set on failure.
int open_without_waiting(const std::string& path, int flags, mode_t mode = 0) {
  int fd = again_on_signal([&] { return ::open(path.c_str(), flags, mode); });
  if (fd >= 0 || errno != EWOULDBLOCK)
    return fd;
  return again_on_signal([&] { return ::open(path.c_str(), flags & ~O_NONBLOCK, mode); });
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
    fail("cannot open", path);
  // Reading a folder fails only at the first read; say it plainly now.
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    fail("cannot read", path);
  }
  // The file is read twice, the first time for its first line only: what
  // a pipe or a device gives once is gone (or never ends, as /dev/zero).
  if (!S_ISREG(st.st_mode))
    refuse("cannot read", path,
           std::string("not a regular file but ") + kind_of(st.st_mode) +
               ", which cannot be read twice");
  make_blocking(fd);
  return identity_of(st);
}

// Refuses what must not be replaced (see check_replaceable), on the file
// opened at `path`.
void check_opened_output(int fd, const std::string& path, const FileIdentity* input) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    fail("cannot create", path);
  if (!S_ISREG(st.st_mode))
    refuse("cannot create", path, std::string("not a regular file but ") + kind_of(st.st_mode));
  if (input != nullptr && identity_of(st) == *input)
    refuse("cannot create", path, "it is the input file, which would be overwritten");
  // Root could write anyway; a file that its permissions keep from being
  // written is refused to everyone alike.
  if (geteuid() == 0 && !bits_allow_writing(st)) {
    errno = EACCES;
    fail("cannot create", path);
  }
}

// The folder that holds `path`, as the system resolves it.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new name for a hidden file in `folder`. Made from the process, the time
// and a count, so that two programs, or two tries, hardly ever meet; a name
// that is taken all the same is refused by the exclusive creation.
std::string hidden_name(const std::string& folder) {
  static uint64_t count = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t mix = (static_cast<uint64_t>(getpid()) << 40) ^
                 (static_cast<uint64_t>(now.tv_sec) << 20) ^ static_cast<uint64_t>(now.tv_nsec) ^
                 (++count * 0x9E3779B97F4A7C15u);
  char name[40];
  std::snprintf(name, sizeof name, ".brindlecast-%012llx.tmp",
                static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFu));
  return (folder == "/" ? folder : folder + "/") + name;
}

// Gives the unnamed file `fd` the name `path`; fails with EEXIST when
// something is there.
int link_unnamed(int fd, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

void close_handle(std::intptr_t& handle, const std::string& path) {
  int fd = static_cast<int>(handle);
  handle = -1;
  // After close() the descriptor is gone whatever it returns; EINTR only
  // means the close could not report the outcome.
  if (::close(fd) != 0 && errno != EINTR)
    fail("cannot close", path);
}

}  // namespace

InputFile::InputFile(const std::string& p) : path(p), handle(-1), identity{} {
  int fd = open_without_waiting(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    fail("cannot open", path);
  // A constructor that throws runs no destructor: close the file here.
  try {
    identity = check_input(fd, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  handle = fd;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

InputFile::~InputFile() {
  if (handle >= 0)
    ::close(static_cast<int>(handle));
}

size_t InputFile::read(char* buffer, size_t capacity) {
  // The size that the system states is not trusted (files under /proc
  // state 0): the file ends where a read returns nothing.
  while (true) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, capacity);
    if (n >= 0)
      return static_cast<size_t>(n);
    if (errno != EINTR)
      fail("cannot read", path);
    check_interrupt();
  }
}

void InputFile::rewind() {
  if (lseek(static_cast<int>(handle), 0, SEEK_SET) != 0)
    fail("cannot read", path);
}

void InputFile::close() { close_handle(handle, path); }

OutputFile::OutputFile(const std::string& target) : path(target), handle(-1) {
  std::string folder = folder_of(target);
#ifdef O_TMPFILE
  // An unnamed file leaves nothing behind whatever ends the program, even
  // SIGKILL. It is named later through /proc, which must be there.
  if (access("/proc/self/fd", X_OK) == 0) {
    int fd = again_on_signal(
        [&] { return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      handle = fd;
      return;
    }
    // Where the file system (or the kernel) cannot make one, a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      fail("cannot create", path);
  }
#endif
  for (int attempt = 0;; ++attempt) {
    std::string name = hidden_name(folder);
    int fd = again_on_signal([&] {
      return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0666);
    });
    if (fd >= 0) {
      handle = fd;
      temp_path = name;
      return;
    }
    if (errno != EEXIST || attempt == 100)
      fail("cannot create", path);
  }
}

OutputFile::~OutputFile() {
  if (handle >= 0)
    ::close(static_cast<int>(handle));
  if (!temp_path.empty())
    unlink(temp_path.c_str());
}

void OutputFile::write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(handle), data, size);
    if (n < 0) {
      if (errno != EINTR)
        fail("cannot write", path);
      check_interrupt();
      continue;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void check_replaceable(const std::string& path, const FileIdentity* input) {
  int fd = open_without_waiting(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT)
      return;  // nothing there
    struct stat st;
    // A FIFO without a reader, or a socket, cannot be opened for writing at all.
    if (error == ENXIO && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      refuse("cannot create", path, std::string("not a regular file but ") + kind_of(st.st_mode));
    // A link is refused as a link; where it leads to the input, say so.
    if (error == ELOOP && input != nullptr && stat(path.c_str(), &st) == 0 &&
        identity_of(st) == *input)
      refuse("cannot create", path, "it is a link to the input file, which would be overwritten");
    errno = error;
    fail("cannot create", path);
  }
  try {
    check_opened_output(fd, path, input);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// The unnamed file stays open until it has a name (there is no other way
// to give it one); on the local file systems that make such files, closing
// reports nothing that writing did not. A named one is closed first, so
// that a failure to close stops it from being put in place.
bool place_new(OutputFile& file, const std::string& path) {
  int fd = static_cast<int>(file.handle);
  if (file.temp_path.empty()) {
    if (again_on_signal([&] { return link_unnamed(fd, path); }) != 0) {
      if (errno == EEXIST)
        return false;
      fail("cannot create", path);
    }
    close_handle(file.handle, file.path);
    return true;
  }
  if (file.handle >= 0)
    close_handle(file.handle, file.path);
  const char* from = file.temp_path.c_str();
  int result = again_on_signal([&] {
    return renameat2(AT_FDCWD, from, AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  });
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without that kind of rename: a second name, which is
    // never given where something is, then the hidden one goes.
    result = again_on_signal([&] { return link(from, path.c_str()); });
    if (result == 0)
      unlink(from);
    // Without links either, testing first is all there is.
    if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP)) {
      if (path_exists(path))
        return false;
      result = again_on_signal([&] { return rename(from, path.c_str()); });
    }
  }
  if (result != 0) {
    if (errno == EEXIST)
      return false;
    fail("cannot create", path);
  }
  file.temp_path.clear();
  return true;
}

void place_over(OutputFile& file, const std::string& path) {
  if (file.temp_path.empty()) {
    // Only a name can be renamed: a hidden one first.
    std::string folder = folder_of(path);
    for (int attempt = 0;; ++attempt) {
      std::string name = hidden_name(folder);
      if (again_on_signal([&] { return link_unnamed(static_cast<int>(file.handle), name); }) == 0) {
        file.temp_path = name;
        break;
      }
      if (errno != EEXIST || attempt == 100)
        fail("cannot create", path);
    }
  }
  if (file.handle >= 0)
    close_handle(file.handle, file.path);
  if (again_on_signal([&] { return rename(file.temp_path.c_str(), path.c_str()); }) != 0)
    fail("cannot create", path);
  file.temp_path.clear();
}

bool path_exists(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0)
    return true;
  // Only these tell that nothing is there; after any other failure (an I/O
  // error, a folder that cannot be searched) the name may well be taken.
  return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG;
}

uint64_t input_size(const InputFile& file) {
  struct stat st;
  if (fstat(static_cast<int>(file.handle), &st) != 0 || st.st_size < 0)
    return 0;
  return static_cast<uint64_t>(st.st_size);
}
