// The fault seam on Linux (see fault_seam.h). The test executable
// is linked with GNU ld's --wrap for the file layer's system calls
// (tests/CMakeLists.txt): the calls that the program's code makes come here
// first, and __real_... is the C library's own. The steps are: create
// (openat of a file for reading or writing in the watched folder), write,
// set information (fchmod, as the replaced file's permissions are given),
// close (of a file opened for writing), move (renameat2, linkat), replace
// (renameat) and read.
#include "fault_seam.h"

#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

extern "C" {
int __real_openat(int dir, const char* path, int flags, ...);
ssize_t __real_write(int fd, const void* data, size_t size);
ssize_t __real_read(int fd, void* data, size_t size);
int __real_close(int fd);
int __real_fchmod(int fd, mode_t mode);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
}

namespace brindlecast::fault_seam {

namespace {

struct Opened {
  std::string path;
  bool writes;
};

struct State {
  bool watching = false;
  dev_t device = 0;  // the watched folder's identity, which every descriptor
  ino_t inode = 0;   // of it shares, however it was opened or duplicated
  std::map<int, Opened> files;
  std::vector<Seen> seen;
  Plan plan;
};

std::mutex g_lock;
State g_state;

// Counts a call; true when it is to fail.
bool count(Call call, const std::string& path) {
  return count_call(g_state.plan, g_state.seen, call, path);
}

bool in_folder(int dir) {
  struct stat st;
  return g_state.watching && fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == g_state.device && st.st_ino == g_state.inode;
}

// Whether a call on descriptor `fd`, of a file opened for writing or not
// (`writes`), is to fail.
bool fails_on(int fd, Call call, bool writes) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_state.files.find(fd);
  return g_state.watching && it != g_state.files.end() && it->second.writes == writes &&
         count(call, it->second.path);
}

// Returns -1 with errno set to the failure.
int failed() {
  errno = static_cast<int>(g_state.plan.error);
  return -1;
}

}  // namespace

void watch(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_state = State{};
  struct stat st;
  g_state.watching = stat(folder.c_str(), &st) == 0;
  g_state.device = st.st_dev;
  g_state.inode = st.st_ino;
}

void fail(Call call, int nth, unsigned long error, bool lasting) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_state.plan = Plan{true, call, nth, error, lasting};
}

std::vector<Seen> seen() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_state.seen;
}

void stop() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_state = State{};
}

}  // namespace brindlecast::fault_seam

using namespace brindlecast::fault_seam;

namespace {

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int __wrap_openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  bool counted = false;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // Only opens for reading or writing: one as a mere place (O_PATH) is
    // not a step of its own.
    if (in_folder(dir) && !(flags & O_PATH)) {
      counted = true;
      if (count(Call::kCreate, path))
        return failed();
    }
  }
  int fd = __real_openat(dir, path, flags, mode);
  if (fd >= 0 && counted) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.files[fd] = {path, (flags & O_ACCMODE) != O_RDONLY};
  }
  return fd;
}

ssize_t __wrap_write(int fd, const void* data, size_t size) {
  if (fails_on(fd, Call::kWrite, true))
    return failed();
  return __real_write(fd, data, size);
}

ssize_t __wrap_read(int fd, void* data, size_t size) {
  if (fails_on(fd, Call::kRead, false))
    return failed();
  return __real_read(fd, data, size);
}

int __wrap_fchmod(int fd, mode_t mode) {
  if (fails_on(fd, Call::kSetInformation, true))
    return failed();
  return __real_fchmod(fd, mode);
}

int __wrap_close(int fd) {
  bool fails = fails_on(fd, Call::kClose, true);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.files.erase(fd);
  }
  int closed = __real_close(fd);
  return fails ? failed() : closed;
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (in_folder(to_dir) && count(Call::kMove, to))
      return failed();
  }
  return __real_renameat2(from_dir, from, to_dir, to, flags);
}

int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (in_folder(to_dir) && count(Call::kMove, to))
      return failed();
  }
  return __real_linkat(from_dir, from, to_dir, to, flags);
}

int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (in_folder(to_dir) && count(Call::kReplace, to))
      return failed();
  }
  return __real_renameat(from_dir, from, to_dir, to);
}

}  // extern "C"
