// Reading and writing made slow, preloaded into the real executable with
// LD_PRELOAD by the tests of what a long step shows on a terminal: no real
// disk is slow on demand.
//
//   BRINDLECAST_SLOW_IO_MS=N   every read or write of 64 KiB or more on a
//                              regular file (the input's blocks and the
//                              CSV's, not the toolkit's scripts nor the
//                              console) first waits N milliseconds
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

void wait_if_slowed(int fd, size_t size) {
  static const char* setting = getenv("BRINDLECAST_SLOW_IO_MS");
  if (setting == nullptr || size < 65536)
    return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  long ms = atol(setting);
  timespec pause = {ms / 1000, ms % 1000 * 1000000};
  nanosleep(&pause, nullptr);  // cut short by a signal: the program sees it next
}

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = next_definition<ssize_t (*)(int, void*, size_t)>("read");
  wait_if_slowed(fd, size);
  return real(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
  wait_if_slowed(fd, size);
  return real(fd, data, size);
}

}  // extern "C"
