#include "base/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

volatile sig_atomic_t g_pending = 0;  // the signal that ended the program, or 0
int g_wake_read = -1;
int g_wake_write = -1;
pthread_t g_main_thread;

void on_interrupt(int signal) {
  int saved = errno;
  // The signal goes to any thread that does not block it, the toolkit's own
  // threads included; only on the program's thread does it cut a blocking
  // call short. Pass it on.
  if (!pthread_equal(pthread_self(), g_main_thread)) {
    pthread_kill(g_main_thread, signal);
    errno = saved;
    return;
  }
  if (g_pending == 0)
    g_pending = signal;
  // Never drained: once set, every later wait on it ends at once.
  if (g_wake_write >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_write, &b, 1);
  }
  errno = saved;
}

}  // namespace

void install_interrupt_handler() {
  // A standard descriptor closed by the parent would be taken by the pipe
  // below (or later by the display connection) and then read or written as
  // the console. Hold its place with /dev/null opened for reading: input
  // ends at once, and writes fail as they would on the closed descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", O_RDONLY);
  }
  int fds[2];
  if (pipe(fds) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create interrupt pipe");
  for (int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  g_wake_read = fds[0];
  g_wake_write = fds[1];

  g_main_thread = pthread_self();
  // Without SA_RESTART: a blocking open, read or write that Ctrl+C arrives
  // in ends with EINTR, and its caller then checks for the interrupt.
  struct sigaction action = {};
  // A request to terminate and a hang-up of the terminal end the program
  // the same way, so that it leaves no half-written file behind.
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &action, nullptr);

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool interrupt_pending() { return g_pending != 0; }

const char* interrupt_cause() {
  switch (g_pending) {
    case SIGTERM:
      return "terminated by a request to end (SIGTERM)";
    case SIGHUP:
      return "the terminal hung up (SIGHUP)";
    default:
      return "interrupted by the user (Ctrl+C)";
  }
}

void check_interrupt() {
  if (g_pending)
    throw Interrupted{};
}

int interrupt_wake_fd() { return g_wake_read; }
