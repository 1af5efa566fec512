#include "dialogue/dialog_interrupt.h"

#include <windows.h>

#include <atomic>

#include "base/interrupt.h"

namespace brindlecast {

namespace {

std::atomic<bool> g_dialog_open{false};
std::atomic<DWORD> g_dialog_thread{0};

// The open-file dialog is a window of class "#32770" on the program's
// thread; a posted Cancel ends its modal loop like a click on the button.
BOOL CALLBACK cancel_if_dialog(HWND window, LPARAM) {
  wchar_t name[16];
  if (GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, L"#32770") == 0)
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return TRUE;
}

// Runs on the console handler's thread. The dialog may be just about to
// appear: keep trying for a while.
void cancel_dialog() {
  for (int i = 0; i < 100 && g_dialog_open; ++i) {
    EnumThreadWindows(g_dialog_thread, cancel_if_dialog, 0);
    Sleep(50);
  }
}

}  // namespace

// The dialog's modal loop does not return to the toolkit while it runs: the
// console handler cancels the dialog window itself.
void watch_interrupt_in_dialog(Tcl_Interp*) {
  g_dialog_thread = GetCurrentThreadId();
  set_interrupt_hook(cancel_dialog);
  g_dialog_open = true;
}

void unwatch_interrupt_in_dialog(Tcl_Interp*) { g_dialog_open = false; }

}  // namespace brindlecast
