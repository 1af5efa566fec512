// The toolkit giving up: Tcl "panics" where it cannot go on (a thread that
// it needs cannot be started, its memory is exhausted). It would then print
// its own text and abort the process; the program reports it as its own
// failure instead.
#ifndef BRINDLECAST_DIALOGUE_TOOLKIT_PANIC_H_
#define BRINDLECAST_DIALOGUE_TOOLKIT_PANIC_H_

#include <string>

namespace brindlecast {

// Called with a description of the panic (the toolkit's own words after
// "the toolkit gave up: "), on whichever thread of the toolkit panicked. It
// must not return into the toolkit: it reports and ends the process. If it
// does return, the process ends with status 1.
using ToolkitPanicReport = void (*)(const std::string& description);

// Installs `report` for every panic of the toolkit from now on; call it
// before anything of the toolkit is loaded.
void on_toolkit_panic(ToolkitPanicReport report);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_TOOLKIT_PANIC_H_
