#include "dialogue/dialog_interrupt.h"

#include "base/interrupt.h"

// The dialog's modal loop does not return to the toolkit while it runs: the
// console handler cancels the dialog window itself.
void watch_interrupt_in_dialog(Tcl_Interp*) { set_dialog_open(true); }

void unwatch_interrupt_in_dialog(Tcl_Interp*) { set_dialog_open(false); }
