#include "dialogue/display_loss.h"

namespace brindlecast {

// The toolkit draws through the system's own windows: there is no
// connection to a display server that could break.
void on_display_loss(DisplayLossReport) {}

}  // namespace brindlecast
