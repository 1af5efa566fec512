#include "base/interrupt.h"

#include <windows.h>

#include <atomic>

#include "base/messages.h"
#include "base/windows_api.h"

namespace brindlecast {

namespace {

std::atomic<DWORD> g_pending{0};  // the control event plus one, or 0
std::atomic<void (*)()> g_hook{nullptr};
HANDLE g_event = nullptr;  // manual reset: stays signalled once set
DWORD g_main_thread = 0;
HANDLE g_main_thread_handle = nullptr;  // for cancelling its blocking I/O

// Windows runs console control handlers on a thread of their own.
BOOL WINAPI on_console_control(DWORD type) {
  bool ending =
      type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
  // Ctrl+Break is Ctrl+C's twin: left to the system, it would end the
  // process on the spot, its unfinished CSV left behind and nothing said.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && !ending)
    return FALSE;
  DWORD none = 0;
  g_pending.compare_exchange_strong(none, type + 1);
  SetEvent(g_event);
  // A read or write that blocks the program's thread (a full pipe, a file
  // on a share that does not answer) ends now; it then sees the interrupt.
  if (g_main_thread_handle != nullptr)
    CancelSynchronousIo(g_main_thread_handle);
  if (void (*hook)() = g_hook.load())
    hook();
  // The process ends as soon as this returns from these events: wait here
  // while the program's thread removes its unfinished file and reports (the
  // system gives a few seconds before it ends the process anyway).
  if (ending)
    Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void install_interrupt_handler() {
  g_main_thread = GetCurrentThreadId();
  g_main_thread_handle = OpenThread(THREAD_TERMINATE, FALSE, g_main_thread);
  g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_event == nullptr)
    throw_windows_error(GetLastError(), messages::kCannotCreateInterruptEvent);
  // A process started with Ctrl+C disabled (as a new process group) would
  // otherwise never see it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  if (!SetConsoleCtrlHandler(on_console_control, TRUE))
    throw_windows_error(GetLastError(), messages::kCannotInstallCtrlCHandler);
}

bool interrupt_pending() { return g_pending != 0; }

const char* interrupt_cause() {
  switch (g_pending.load()) {
    case CTRL_BREAK_EVENT + 1:
      return messages::kByCtrlBreak;
    case CTRL_CLOSE_EVENT + 1:
      return messages::kConsoleClosed;
    case CTRL_LOGOFF_EVENT + 1:
      return messages::kLoggingOff;
    case CTRL_SHUTDOWN_EVENT + 1:
      return messages::kShuttingDown;
    default:
      return messages::kByCtrlC;
  }
}

void check_interrupt() {
  if (g_pending)
    throw Interrupted{};
}

void* interrupt_event() { return g_event; }

void set_interrupt_hook(void (*hook)()) { g_hook = hook; }

}  // namespace brindlecast
