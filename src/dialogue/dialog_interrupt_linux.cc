#include "dialogue/dialog_interrupt.h"

#include <tcl.h>

#include "base/interrupt.h"

namespace brindlecast {

namespace {

// Runs inside the toolkit's event loop, on the program's thread, once the
// interrupt's wake descriptor is readable.
void on_wake(ClientData data, int) {
  Tcl_CancelEval(static_cast<Tcl_Interp*>(data), nullptr, nullptr, TCL_CANCEL_UNWIND);
}

}  // namespace

void watch_interrupt_in_dialog(Tcl_Interp* interp) {
  if (interrupt_wake_fd() >= 0)
    Tcl_CreateFileHandler(interrupt_wake_fd(), TCL_READABLE, on_wake, interp);
}

void unwatch_interrupt_in_dialog(Tcl_Interp*) {
  if (interrupt_wake_fd() >= 0)
    Tcl_DeleteFileHandler(interrupt_wake_fd());
}

}  // namespace brindlecast
