// The toolkit's display going away under it (the X server ends or its
// connection breaks). The windowing library would then print its own text
// and end the process; the program reports it as its own failure instead.
#ifndef BRINDLECAST_DIALOGUE_DISPLAY_LOSS_H_
#define BRINDLECAST_DIALOGUE_DISPLAY_LOSS_H_

#include <string>

namespace brindlecast {

// Called with a description of the loss, on the program's thread, from
// inside the toolkit. It must not return into the toolkit: it reports and
// ends the process. If it does return, the process ends with status 1.
using DisplayLossReport = void (*)(const std::string& description);

// Installs `report` for the loss of any display the toolkit opens. Windows
// has no display connection to lose: there it does nothing.
void on_display_loss(DisplayLossReport report);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_DISPLAY_LOSS_H_
