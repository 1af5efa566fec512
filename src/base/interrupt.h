// The console interrupt (Ctrl+C). It is turned into a failure on the
// program's own thread: `Interrupted` is thrown at the next check, and the
// waits of the program (console read, open-file dialog) end early for it.
#ifndef BRINDLECAST_BASE_INTERRUPT_H_
#define BRINDLECAST_BASE_INTERRUPT_H_

struct Tcl_Interp;

// Thrown for a console interrupt. Deliberately not a std::exception, so that
// no step's failure handler (which catch std::exception) ever catches it.
struct Interrupted {};

// Installs the Ctrl+C handler (see interrupt_pending). On POSIX also makes
// SIGPIPE and SIGXFSZ harmless, so a closed pipe or a file-size limit
// becomes a failed write (reported where it happens) instead of killing the
// process.
void install_interrupt_handler();

// True once the user has pressed Ctrl+C, or the program was asked to end
// otherwise in a way that it can act on: SIGTERM and SIGHUP on POSIX; the
// console window closed, log-off or shutdown on Windows. All of them are
// handled as Ctrl+C.
bool interrupt_pending();

// What the pending interrupt is, in words, for the program's last report.
const char* interrupt_cause();

// Throws `Interrupted` when the user has pressed Ctrl+C.
void check_interrupt();

#ifdef _WIN32
// An event (a HANDLE) that is signalled once an interrupt is pending, for
// waits that must end on it; null before install_interrupt_handler().
void* interrupt_event();
#else
// A descriptor that becomes readable once an interrupt is pending, for
// waits that must end on it; -1 before install_interrupt_handler().
int interrupt_wake_fd();
#endif

// While the open-file dialog runs in `interp`, an interrupt cancels it
// promptly; the dialog's caller then calls check_interrupt().
void watch_interrupt_in_dialog(Tcl_Interp* interp);
void unwatch_interrupt_in_dialog(Tcl_Interp* interp);

#endif  // BRINDLECAST_BASE_INTERRUPT_H_
