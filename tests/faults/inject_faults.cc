// Faults of the system, injected under the real executable with LD_PRELOAD
// where no real device can be made to fail on demand. Each is set by an
// environment variable; without them every call passes straight through.
//
//   BRINDLECAST_FAIL_LSTAT=SUFFIX      the status of a name ending in
//                                      SUFFIX, links not followed (lstat,
//                                      fstatat), fails with EIO
//   BRINDLECAST_FAIL_WRITE_AFTER=N     writes to regular files opened for
//                                      writing (not the console) fail with
//                                      EIO once N bytes have gone to them
//   BRINDLECAST_FAIL_ALLOC_AFTER_CREATE=1
//                                      once the CSV's file has been created,
//                                      allocations of 1 MiB or more fail
//   BRINDLECAST_FAIL_ALIGNED_ALLOC=1   aligned allocations of 1 MiB or more
//                                      (the blocks that hold the values) fail
//   BRINDLECAST_APPEAR_AT=NAME         another program's file appears at a
//                                      name NAME (its final component) just
//                                      before the program first renames a
//                                      file there in a way that would replace
//                                      it, or creates it exclusively: the
//                                      race after an existence test that a
//                                      test cannot win on demand
//   BRINDLECAST_STOP_AFTER_FIRST_WRITE=1
//                                      the process stops itself (SIGSTOP)
//                                      after its first write to each regular
//                                      file it creates for writing, so that a
//                                      test can act while a CSV is being
//                                      written without racing the write;
//                                      SIGCONT lets it go on
//   BRINDLECAST_STOP_BEFORE_REPLACING=NAME
//                                      the process stops itself (SIGSTOP)
//                                      just before its first rename that
//                                      would replace a file at a name NAME
//                                      (its final component), so that a test
//                                      can send a signal at that very step
//   BRINDLECAST_STOP_AFTER_NAMING=NAME the process stops itself (SIGSTOP)
//                                      right after its first rename or link
//                                      that gave a file the name NAME, so that
//                                      a test can move or remove the folder
//                                      once the CSV is in place
//   BRINDLECAST_FAIL_FCHMOD=ERRNO      changing a file's mode (fchmod,
//                                      fchmodat) fails with that errno
//                                      number, as on a file system that
//                                      keeps no modes
//   BRINDLECAST_SQUAT_HIDDEN=N         another program's file appears at each
//                                      of the first N hidden names
//                                      (".brindlecast-...") that the program
//                                      tries to create or link, just before it
//                                      does; "all" for every one
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" void* __libc_malloc(size_t size);

namespace {

bool g_alloc_armed = false;
long long g_written = 0;
// A file was created for writing since the process last stopped (see
// BRINDLECAST_STOP_AFTER_FIRST_WRITE). Inode numbers are reused, so the
// creation is what tells a new file.
bool g_created = false;

bool ends_with(const char* text, const char* suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcmp(text + n - m, suffix) == 0;
}

// The final component of `path`.
const char* final_component(const char* path) {
  return strrchr(path, '/') != nullptr ? strrchr(path, '/') + 1 : path;
}

// Another program's file at `path` in `dir`, made exclusively.
void make_theirs(int dir, const char* path) {
  int fd = static_cast<int>(
      syscall(SYS_openat, dir, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd >= 0) {
    syscall(SYS_write, fd, "theirs\r\n", 8);
    close(fd);
  }
}

// Whether `fd` is a regular file opened for writing only (the CSV's file,
// not the console); `st` receives its status.
bool writes_to_a_file(int fd, struct stat* st) {
  int flags = fcntl(fd, F_GETFL);
  return fd > 2 && flags != -1 && (flags & O_ACCMODE) == O_WRONLY && fstat(fd, st) == 0 &&
         S_ISREG(st->st_mode);
}

int stat_or_fail(int dir, const char* path, struct stat* st, int flags) {
  const char* suffix = getenv("BRINDLECAST_FAIL_LSTAT");
  if (suffix != nullptr && *suffix != '\0' && (flags & AT_SYMLINK_NOFOLLOW) &&
      ends_with(path, suffix)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_newfstatat, dir, path, st, flags));
}

// Where NAME of BRINDLECAST_APPEAR_AT is `path` in the folder `dir`, makes
// another program's file appear there, once.
void appear_before(int dir, const char* path) {
  static bool appeared = false;
  const char* name = getenv("BRINDLECAST_APPEAR_AT");
  if (appeared || name == nullptr || strcmp(final_component(path), name) != 0)
    return;
  appeared = true;
  make_theirs(dir, path);
}

// Where `path` in `dir` is a hidden name of the program's, takes it first
// (see BRINDLECAST_SQUAT_HIDDEN).
void squat_before(int dir, const char* path) {
  static long squatted = 0;
  const char* setting = getenv("BRINDLECAST_SQUAT_HIDDEN");
  if (setting == nullptr || strncmp(final_component(path), ".brindlecast-", 13) != 0)
    return;
  if (strcmp(setting, "all") != 0 && squatted >= atol(setting))
    return;
  ++squatted;
  make_theirs(dir, path);
}

// Stops the process once, where `variable` names the final component of
// `path`.
void stop_once_at(const char* variable, const char* path, bool* done) {
  const char* name = getenv(variable);
  if (*done || name == nullptr || strcmp(final_component(path), name) != 0)
    return;
  *done = true;
  int saved = errno;
  raise(SIGSTOP);
  errno = saved;
}

void stop_before_replacing(const char* path) {
  static bool stopped = false;
  stop_once_at("BRINDLECAST_STOP_BEFORE_REPLACING", path, &stopped);
}

// After a rename or link that returned `result`.
int stop_after_naming(int result, const char* path) {
  static bool stopped = false;
  if (result == 0)
    stop_once_at("BRINDLECAST_STOP_AFTER_NAMING", path, &stopped);
  return result;
}

// Whether changing a mode is to fail (see BRINDLECAST_FAIL_FCHMOD); sets
// errno then.
bool mode_change_fails() {
  const char* fail = getenv("BRINDLECAST_FAIL_FCHMOD");
  if (fail == nullptr || *fail == '\0')
    return false;
  errno = atoi(fail);
  return true;
}

int open_and_watch(int dir, const char* path, int flags, mode_t mode) {
  if ((flags & O_CREAT) && (flags & O_EXCL)) {
    appear_before(dir, path);
    squat_before(dir, path);
  }
  int fd = static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
  bool creates = (flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT);
  if (fd >= 0 && creates && (flags & O_ACCMODE) != O_RDONLY)
    g_created = true;
  const char* arm = getenv("BRINDLECAST_FAIL_ALLOC_AFTER_CREATE");
  const char* name = final_component(path);
  if (fd >= 0 && arm != nullptr && *arm == '1' &&
      ((flags & O_TMPFILE) == O_TMPFILE || strncmp(name, ".brindlecast-", 13) == 0))
    g_alloc_armed = true;
  return fd;
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int lstat(const char* path, struct stat* st) {
  return stat_or_fail(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
int lstat64(const char* path, struct stat64* st) {
  return stat_or_fail(AT_FDCWD, path, reinterpret_cast<struct stat*>(st), AT_SYMLINK_NOFOLLOW);
}
int fstatat(int dir, const char* path, struct stat* st, int flags) {
  return stat_or_fail(dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  return stat_or_fail(dir, path, reinterpret_cast<struct stat*>(st), flags);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_and_watch(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_and_watch(dir, path, flags, mode);
}

// The same functions under their large-file names.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

int rename(const char* from, const char* to) {
  appear_before(AT_FDCWD, to);
  stop_before_replacing(to);
  return stop_after_naming(
      static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0)), to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  appear_before(to_dir, to);
  stop_before_replacing(to);
  return stop_after_naming(static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, 0)),
                           to);
}

// A rename that never replaces, like a link, checks and acts in one step:
// nothing can come in between.
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (flags == 0) {
    appear_before(to_dir, to);
    stop_before_replacing(to);
  }
  return stop_after_naming(
      static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags)), to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  squat_before(to_dir, to);
  return stop_after_naming(static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags)),
                           to);
}

int fchmod(int fd, mode_t mode) {
  return mode_change_fails() ? -1 : static_cast<int>(syscall(SYS_fchmod, fd, mode));
}
int fchmodat(int dir, const char* path, mode_t mode, int) {
  return mode_change_fails() ? -1 : static_cast<int>(syscall(SYS_fchmodat, dir, path, mode));
}

ssize_t write(int fd, const void* data, size_t size) {
  const char* after = getenv("BRINDLECAST_FAIL_WRITE_AFTER");
  const char* stop = getenv("BRINDLECAST_STOP_AFTER_FIRST_WRITE");
  bool stopping = stop != nullptr && *stop == '1';
  struct stat st;
  if ((after == nullptr && !stopping) || !writes_to_a_file(fd, &st))
    return syscall(SYS_write, fd, data, size);
  if (after != nullptr) {
    if (g_written + static_cast<long long>(size) > atoll(after)) {
      errno = EIO;
      return -1;
    }
    g_written += static_cast<long long>(size);
  }
  ssize_t done = syscall(SYS_write, fd, data, size);
  if (stopping && done > 0 && g_created) {
    g_created = false;
    int saved = errno;
    raise(SIGSTOP);
    errno = saved;
  }
  return done;
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  const char* fail = getenv("BRINDLECAST_FAIL_ALIGNED_ALLOC");
  if (fail != nullptr && *fail == '1' && size >= (size_t{1} << 20))
    return ENOMEM;
  *block = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  return *block != nullptr ? 0 : ENOMEM;
}

void* malloc(size_t size) {
  if (g_alloc_armed && size >= (size_t{1} << 20)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

}  // extern "C"
