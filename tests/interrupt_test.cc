// The interrupt's promises that both platforms keep, each in a child process
// of its own (the handler is installed once per process): Ctrl+C is pending
// at once and ends a read that waits for the console, standard streams that
// the parent left closed are read and written as closed, never as a file the
// program opens, a handler the system refuses is reported, and on Windows
// Ctrl+Break is taken as Ctrl+C. What the program then does with an
// interrupt (its report, its exit status, the files it removes) is shown end
// to end in tests/faults and, for Windows, in windows/e2e_test.py.
#include "base/interrupt.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "base/console.h"
#include "standard_streams.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

#ifdef _WIN32
HANDLE g_hook_called = nullptr;
void on_hook() { SetEvent(g_hook_called); }
#endif

// Presses Ctrl+C as the console does: SIGINT to the process (any of its
// threads may take it) on Linux, the console's control event on Windows.
void press_ctrl_c() {
#ifdef _WIN32
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
#else
  kill(getpid(), SIGINT);
#endif
}

// Whether the interrupt's wake descriptor (Linux) or event (Windows) tells
// waits to end.
bool wake_is_set() {
#ifdef _WIN32
  return WaitForSingleObject(static_cast<HANDLE>(interrupt_event()), 0) == WAIT_OBJECT_0;
#else
  pollfd wake = {interrupt_wake_fd(), POLLIN, 0};
  return poll(&wake, 1, 0) == 1;
#endif
}

// Makes standard input a pipe whose writing end stays open, so that a read
// of it waits for as long as nothing ends the wait.
bool input_that_never_comes() {
#ifdef _WIN32
  HANDLE read_end, write_end;
  return CreatePipe(&read_end, &write_end, nullptr, 0) && SetStdHandle(STD_INPUT_HANDLE, read_end);
#else
  int fds[2];
  return pipe(fds) == 0 && dup2(fds[0], 0) == 0;
#endif
}

TEST(Interrupt, CtrlCIsPendingAtOnceAndEndsAWaitingRead) {
  IN_A_CHILD_PROCESS({
#ifdef _WIN32
    // Control events come through a console; the test may have none.
    FreeConsole();
    require(AllocConsole(), "no console for the control event");
    g_hook_called = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    set_interrupt_hook(on_hook);
#endif
    require(input_that_never_comes(), "cannot make the input a pipe");
    install_interrupt_handler();
    require(!interrupt_pending() && !wake_is_set(), "an interrupt before Ctrl+C");
    check_interrupt();
    // Pressed while the read below waits, or just before it starts: either
    // way the read ends, like the end of input.
    std::thread presser(press_ctrl_c);
    std::string line;
    bool got = static_cast<bool>(std::getline(console_input(), line));
    presser.join();
    require(!got, "a line was read: " + line);
    require(interrupt_pending(), "the read ended without an interrupt pending");
    require(std::string(interrupt_cause()) == "interrupted by the user (Ctrl+C)",
            std::string("the cause: ") + interrupt_cause());
    require(wake_is_set(), "waits are not told to end");
    bool thrown = false;
    try {
      check_interrupt();
    } catch (Interrupted) {
      thrown = true;
    }
    require(thrown, "check_interrupt() did not throw Interrupted");
#ifdef _WIN32
    // The hook ends the waits that the console's handler cannot cancel.
    require(WaitForSingleObject(g_hook_called, 60000) == WAIT_OBJECT_0, "the hook was not called");
#endif
  });
}

#ifdef _WIN32
// Starts the system's own control routine for `event` on a new thread of
// this process and waits for it to end, as the console does when a key is
// pressed (GenerateConsoleCtrlEvent sends no Ctrl+Break under Wine). The
// routine ends the process unless a handler takes the event.
void run_control_routine(DWORD event) {
  FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
  require(routine != nullptr, "kernel32.dll has no CtrlRoutine");
  HANDLE thread = CreateThread(
      nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
      reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
  require(thread != nullptr, "cannot start the control routine");
  require(WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0, "the control routine went on");
  CloseHandle(thread);
}

// Ctrl+Break is taken as Ctrl+C is, and named as what it was; left to the
// system, it would end the process there and then, with no report and its
// unfinished file left behind.
TEST(Interrupt, CtrlBreakIsTakenAsCtrlC) {
  EXPECT_EXIT(
      {
        install_interrupt_handler();
        run_control_routine(CTRL_BREAK_EVENT);
        require(interrupt_pending(), "no interrupt pending after Ctrl+Break");
        require(wake_is_set(), "waits are not told to end");
        require(std::string(interrupt_cause()) == "interrupted by the user (Ctrl+Break)",
                std::string("the cause: ") + interrupt_cause());
        // The process is still there to say so.
        std::fprintf(stderr, "still running\n");
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "still running");
}
#endif

TEST(Interrupt, ClosedStandardStreamsStayClosedForTheConsole) {
  TempDir dir;
  const std::string file = dir / "file.txt";
  write_file(file, "3\n");
  IN_A_CHILD_PROCESS({
    close_standard(Standard::kInput);
    close_standard(Standard::kOutput);
    install_interrupt_handler();
#ifndef _WIN32
    // Their places are held: a file opened now is no standard stream.
    int fd = open(file.c_str(), O_RDONLY);
    require(fd > 2, "a file opened as descriptor " + std::to_string(fd));
    require(interrupt_wake_fd() > 2, "the wake descriptor is a standard one");
#endif
    // A closed input is the end of input, not a failure ...
    std::string line;
    bool got = true;
    try {
      got = static_cast<bool>(std::getline(console_input(), line));
    } catch (const std::system_error& e) {
      require(false, std::string("reading failed: ") + e.what());
    }
    require(!got, "a line was read: " + line);
    // ... and a closed output fails as it would have failed.
    bool failed = false;
    try {
      console_output() << "x" << kLineEnd << std::flush;
    } catch (const std::system_error&) {
      failed = true;
    }
    require(failed, "writing to the closed output did not fail");
    require(!interrupt_pending(), "an interrupt pending");
  });
}

TEST(Interrupt, AHandlerTheSystemRefusesIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "nothing in reach makes Windows refuse an event or a console handler";
#elif defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime tests whether memory is readable through a pipe
  // of its own: with no descriptor left, it takes every object for invalid.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#else
  IN_A_CHILD_PROCESS({
    // No descriptor left for the wake pipe: the standard ones are taken.
    rlimit limit;
    require(getrlimit(RLIMIT_NOFILE, &limit) == 0, "cannot read the descriptor limit");
    limit.rlim_cur = 3;
    require(setrlimit(RLIMIT_NOFILE, &limit) == 0, "cannot lower the descriptor limit");
    try {
      install_interrupt_handler();
      require(false, "the installation did not fail");
    } catch (const std::system_error& e) {
      const std::string what = e.what();
      require(what.find(system_text(EMFILE, 0)) != std::string::npos, "the failure says: " + what);
    }
  });
#endif
}

}  // namespace
