#include "dialogue/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brindlecast {

namespace {

DisplayLossReport g_report = nullptr;

// Whether `error` is a failure of a connection; errno is left over from
// anything at all when the server merely closed it.
bool is_connection_error(int error) {
  return error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN || error == ETIMEDOUT ||
         error == EHOSTUNREACH || error == ENETDOWN || error == EIO;
}

// Xlib calls this once a request or a read on the connection has failed.
int on_io_error(Display* display) {
  int error = errno;
  std::string description = "lost the connection to the display";
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  if (name != nullptr && *name != '\0')
    description += std::string(" \"") + name + "\"";
  if (is_connection_error(error))
    description += std::string(": ") + std::strerror(error);
  else
    description += ": the display server closed it";
  if (g_report != nullptr)
    g_report(description);
  _exit(1);
}

}  // namespace

void on_display_loss(DisplayLossReport report) {
  g_report = report;
  XSetIOErrorHandler(on_io_error);
}

}  // namespace brindlecast
