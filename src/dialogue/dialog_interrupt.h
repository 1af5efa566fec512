// Ctrl+C while the open-file dialog runs: the toolkit's side of the
// console interrupt (base/interrupt.h), which knows no toolkit.
#ifndef BRINDLECAST_DIALOGUE_DIALOG_INTERRUPT_H_
#define BRINDLECAST_DIALOGUE_DIALOG_INTERRUPT_H_

struct Tcl_Interp;

namespace brindlecast {

// While the open-file dialog runs in `interp`, an interrupt cancels it
// promptly; the dialog's caller then calls check_interrupt().
void watch_interrupt_in_dialog(Tcl_Interp* interp);
void unwatch_interrupt_in_dialog(Tcl_Interp* interp);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_DIALOG_INTERRUPT_H_
