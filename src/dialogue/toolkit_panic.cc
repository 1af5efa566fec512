#include "dialogue/toolkit_panic.h"

#include <tcl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/messages.h"

namespace brindlecast {

namespace {

ToolkitPanicReport g_report = nullptr;

// Tcl's panic procedure: `format` and its arguments in printf's way.
[[noreturn]] void on_panic(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_report != nullptr)
    g_report(std::string(messages::kToolkitPanicked) + text);
  std::_Exit(1);
}

}  // namespace

void on_toolkit_panic(ToolkitPanicReport report) {
  g_report = report;
  Tcl_SetPanicProc(on_panic);
}

}  // namespace brindlecast
