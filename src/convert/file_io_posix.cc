#include "convert/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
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
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    fail("cannot open", path);
  handle = fd;
  // Reading a folder fails only at the first read; say it plainly now.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    handle = -1;
    errno = EISDIR;
    fail("cannot read", path);
  }
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

InputFile::~InputFile() {
  if (handle >= 0)
    ::close(static_cast<int>(handle));
}

size_t InputFile::read(char* buffer, size_t capacity) {
  while (true) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, capacity);
    if (n >= 0)
      return static_cast<size_t>(n);
    if (errno != EINTR)
      fail("cannot read", path);
  }
}

void InputFile::close() { close_handle(handle, path); }

OutputFile::OutputFile(const std::string& p) : path(p), handle(-1) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    fail("cannot create", path);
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
      if (errno == EINTR)
        continue;
      fail("cannot write", path);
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
