#include "dialogue/display_loss.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <X11/Xlib.h>

namespace {

DisplayLossReport g_report = nullptr;

// Xlib calls this once a request or a read on the connection has failed;
// errno still holds the cause.
int on_io_error(Display* display) {
  int error = errno;
  std::string description = "lost the connection to the display";
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  if (name != nullptr && *name != '\0')
    description += std::string(" \"") + name + "\"";
  if (error == EPIPE || error == 0)
    description += ": the display server closed it";
  else
    description += std::string(": ") + std::strerror(error);
  if (g_report != nullptr)
    g_report(description);
  _exit(1);
}

}  // namespace

void on_display_loss(DisplayLossReport report) {
  g_report = report;
  XSetIOErrorHandler(on_io_error);
}
