#include "dialogue/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/messages.h"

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
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  std::string description = messages::lost_display(
      name != nullptr ? name : "",
      is_connection_error(error) ? std::strerror(error) : messages::kDisplayServerClosedIt);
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
