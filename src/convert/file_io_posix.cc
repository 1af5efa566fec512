#include "convert/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Opens `path` with `flags`, which hold O_NONBLOCK, so that a pipe without
// a partner or a device cannot hold the program here. A file under a lease
// of another program refuses a non-blocking open; that one is then opened
// again in the ordinary way, which waits until the lease is given up (or
// Ctrl+C). Returns -1 with errno set on failure.
int open_without_waiting(const std::string& path, int flags, mode_t mode = 0) {
  while (true) {
    int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0)
      return fd;
    if (errno == EINTR) {
      check_interrupt();
      continue;
    }
    if (errno != EWOULDBLOCK)
      return -1;
    while (true) {
      fd = ::open(path.c_str(), flags & ~O_NONBLOCK, mode);
      if (fd >= 0 || errno != EINTR)
        return fd;
      check_interrupt();
    }
  }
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

// Refuses what is not a regular file, then makes reads blocking again.
void check_input(int fd, const std::string& path) {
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
}

// Refuses what must not be written (see OutputFile), then empties a file
// that was there already and makes writes blocking again.
void check_output(int fd, bool created, const std::string& path,
                  const std::string& protected_path) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    fail("cannot create", path);
  if (!S_ISREG(st.st_mode))
    refuse("cannot create", path, std::string("not a regular file but ") + kind_of(st.st_mode));
  struct stat input;
  if (!protected_path.empty() && stat(protected_path.c_str(), &input) == 0 &&
      input.st_dev == st.st_dev && input.st_ino == st.st_ino)
    refuse("cannot create", path, "it is the input file, which would be overwritten");
  if (!created) {
    // Root could write anyway; a file that its permissions keep from being
    // written is refused to everyone alike.
    if (geteuid() == 0 && !bits_allow_writing(st)) {
      errno = EACCES;
      fail("cannot create", path);
    }
    while (ftruncate(fd, 0) != 0) {
      if (errno != EINTR)
        fail("cannot create", path);
      check_interrupt();
    }
  }
  make_blocking(fd);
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

InputFile::InputFile(const std::string& p) : path(p), handle(-1) {
  int fd = open_without_waiting(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    fail("cannot open", path);
  // A constructor that throws runs no destructor: close the file here.
  try {
    check_input(fd, path);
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

void InputFile::close() { close_handle(handle, path); }

OutputFile::OutputFile(const std::string& p, const std::string& protected_path)
    : path(p), handle(-1) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool created = false;
  int fd = -1;
  // A new file is made only where nothing is (O_EXCL: not even a link);
  // what is already there is opened without following a link. Something
  // that appears or vanishes in between is met by the other open next time.
  for (int attempt = 0; fd < 0; ++attempt) {
    fd = open_without_waiting(path, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST)
      fail("cannot create", path);
    fd = open_without_waiting(path, flags);
    if (fd >= 0)
      break;
    if (errno == ENOENT && attempt < 100)
      continue;
    int error = errno;
    struct stat st, input;
    // A FIFO without a reader, or a socket, cannot be opened for writing at all.
    if (error == ENXIO && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      refuse("cannot create", path, std::string("not a regular file but ") + kind_of(st.st_mode));
    // A link is refused as a link; where it leads to the input, say so.
    if (error == ELOOP && !protected_path.empty() && stat(path.c_str(), &st) == 0 &&
        stat(protected_path.c_str(), &input) == 0 && st.st_dev == input.st_dev &&
        st.st_ino == input.st_ino)
      refuse("cannot create", path, "it is a link to the input file, which would be overwritten");
    errno = error;
    fail("cannot create", path);
  }
  try {
    check_output(fd, created, path, protected_path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  handle = fd;
}

OutputFile::~OutputFile() {
  if (handle >= 0)
    ::close(static_cast<int>(handle));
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

void OutputFile::close() { close_handle(handle, path); }

bool path_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
