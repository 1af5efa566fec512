#include "base/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/messages.h"

namespace brindlecast {

namespace {

volatile sig_atomic_t g_pending = 0;  // the signal that ended the program, or 0
int g_wake_read = -1;
int g_wake_write = -1;
pthread_t g_main_thread;

void check_call(int result, const char* what) {
  if (result != 0)
    throw std::system_error(errno, std::generic_category(), what);
}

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

// A file that a fatal signal removes (see remove_on_fatal_signal): its name
// in `folder` (-1 for none) and the identity of the file that it must name.
struct Doomed {
  volatile sig_atomic_t folder = -1;
  char name[256];
  dev_t device;
  ino_t inode;
};
Doomed g_doomed[2];

constexpr int kMaxSignal = 65;
struct sigaction g_before[kMaxSignal];  // what each fatal signal did before

// Whether `signal` is one that a faulting instruction raises, and raises
// again when the handler returns.
bool raised_by_a_fault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGTRAP || signal == SIGSYS;
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  for (const Doomed& doomed : g_doomed) {
    int folder = doomed.folder;
    struct stat st;
    if (folder >= 0 && fstatat(folder, doomed.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == doomed.device && st.st_ino == doomed.inode)
      unlinkat(folder, doomed.name, 0);
  }
  // Then as if the program had not been here: the signal's own action, at
  // once for a signal that was sent (blocked until this handler returns),
  // by the instruction running again for a fault.
  sigaction(signal, &g_before[signal], nullptr);
  if (!raised_by_a_fault(signal) || info == nullptr || info->si_code <= 0)
    raise(signal);
}

void handle_fatal_signals() {
  std::vector<int> signals = {SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGSEGV,   SIGUSR1, SIGUSR2, SIGALRM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < kMaxSignal; ++s)
    signals.push_back(s);
  struct sigaction action = {};
  action.sa_sigaction = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  for (int signal : signals) {
    struct sigaction before;
    // Only where the default action stands: not over a handler of the
    // sanitizers, nor where the parent had the signal ignored.
    if (signal >= kMaxSignal || sigaction(signal, nullptr, &before) != 0 ||
        before.sa_handler != SIG_DFL)
      continue;
    g_before[signal] = before;
    check_call(sigaction(signal, &action, nullptr), messages::kCannotHandleSignal);
  }
}

}  // namespace

void remove_on_fatal_signal(int folder, const char* name, int file) {
  struct stat st;
  if (folder < 0 || std::strlen(name) >= sizeof g_doomed[0].name || fstat(file, &st) != 0)
    return;
  for (Doomed& doomed : g_doomed) {
    if (doomed.folder >= 0)
      continue;
    std::strcpy(doomed.name, name);
    doomed.device = st.st_dev;
    doomed.inode = st.st_ino;
    doomed.folder = folder;  // last: no half-made entry is ever used
    return;
  }
}

void keep_on_fatal_signal(const char* name) {
  for (Doomed& doomed : g_doomed)
    if (name == nullptr || (doomed.folder >= 0 && std::strcmp(doomed.name, name) == 0))
      doomed.folder = -1;
}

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
  check_call(pipe(fds), messages::kCannotCreateInterruptPipe);
  for (int fd : fds) {
    check_call(fcntl(fd, F_SETFD, FD_CLOEXEC), messages::kCannotSetUpInterruptPipe);
    check_call(fcntl(fd, F_SETFL, O_NONBLOCK), messages::kCannotSetUpInterruptPipe);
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
    check_call(sigaction(signal, &action, nullptr), messages::kCannotHandleCtrlC);

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  check_call(sigaction(SIGPIPE, &ignore, nullptr), messages::kCannotIgnoreSigpipe);
  check_call(sigaction(SIGXFSZ, &ignore, nullptr), messages::kCannotIgnoreSigxfsz);
  handle_fatal_signals();
}

bool interrupt_pending() { return g_pending != 0; }

const char* interrupt_cause() {
  switch (g_pending) {
    case SIGTERM:
      return messages::kBySigterm;
    case SIGHUP:
      return messages::kBySighup;
    default:
      return messages::kByCtrlC;
  }
}

void check_interrupt() {
  if (g_pending)
    throw Interrupted{};
}

int interrupt_wake_fd() { return g_wake_read; }

}  // namespace brindlecast
