// The console interrupt (Ctrl+C). It is turned into a failure on the
// program's own thread: `Interrupted` is thrown at the next check, and the
// waits of the program (console read, open-file dialog) end early for it.
#ifndef BRINDLECAST_BASE_INTERRUPT_H_
#define BRINDLECAST_BASE_INTERRUPT_H_

namespace brindlecast {

// Thrown for a console interrupt. Deliberately not a std::exception, so that
// no step's failure handler (which catch std::exception) ever catches it.
struct Interrupted {};

// Installs the Ctrl+C handler (see interrupt_pending); throws
// std::system_error where the system refuses it. On Linux also makes
// SIGPIPE and SIGXFSZ harmless, so a closed pipe or a file-size limit
// becomes a failed write (reported where it happens) instead of killing the
// process, handles the signals that would end the process at once (see
// remove_on_fatal_signal), and first opens the null device on each of the
// standard descriptors 0 to 2 that the parent left closed, so that no file
// the program opens later takes their place and is used as the console.
void install_interrupt_handler();

// True once the user has pressed Ctrl+C, or the program was asked to end
// otherwise in a way that it can act on: SIGTERM and SIGHUP on Linux;
// Ctrl+Break, the console window closed, log-off or shutdown on Windows.
// All of them are handled as Ctrl+C.
bool interrupt_pending();

// What the pending interrupt is, in words, for the program's last report.
const char* interrupt_cause();

// Throws `Interrupted` when the user has pressed Ctrl+C.
void check_interrupt();

#ifdef _WIN32
// An event (a HANDLE) that is signalled once an interrupt is pending, for
// waits that must end on it; null before install_interrupt_handler().
void* interrupt_event();

// A function that the console handler calls on its own thread once an
// interrupt is pending, after the program's blocking reads and writes were
// cancelled, to end other waits of the program's thread (a modal window's
// loop); nullptr for none.
void set_interrupt_hook(void (*hook)());
#else
// A descriptor that becomes readable once an interrupt is pending, for
// waits that must end on it; -1 before install_interrupt_handler().
int interrupt_wake_fd();

// Names a file of the program's own that a signal which ends the program at
// once removes first: `name` (at most 255 bytes, copied) in the open folder
// `folder`, but only while that name is still the file open as `file`, so
// that what has been put at the name since (the finished CSV, another
// program's file) stays. Up to two at a time: the CSV under its hidden name
// and the first name reserved for it. Those signals are the ones whose
// default action ends the process, but for the three handled as Ctrl+C and
// for SIGKILL, which nothing can catch; the process then ends as that signal
// would have ended it (exit status, core dump). A signal the program was
// started with ignored stays ignored.
void remove_on_fatal_signal(int folder, const char* name, int file);

// Takes `name` off the files named by remove_on_fatal_signal; nullptr takes
// every one off.
void keep_on_fatal_signal(const char* name);
#endif

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_INTERRUPT_H_
