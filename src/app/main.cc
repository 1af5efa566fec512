// Start-up: point the toolkit at its libraries, then run the cycle until a
// failure that no step handles ends the program with status 1.
#include <cstdlib>
#include <exception>
#include <string>

#include "app/failure_report.h"
#include "app/toolkit_env.h"
#include "base/console.h"
#include "base/interrupt.h"
#include "base/message.h"
#include "dialogue/display_loss.h"
#include "dialogue/file_chooser.h"
#include "dialogue/process_file.h"
#include "dialogue/toolkit_panic.h"

namespace brindlecast {

namespace {

std::ostream* g_out = nullptr;  // standard output, once it is set up

// Writes the report of `failure` to standard error, after the messages
// printed before it.
void report_failure(std::exception_ptr failure) {
  try {
    if (g_out != nullptr)
      g_out->flush();
  } catch (...) {
  }
  std::string report = describe_failure(failure);
  write_to_standard_error(with_line_ends(report));
}

// The display is gone from under the toolkit, or the toolkit gave up: there
// is no way back into it, so the report is made here and the process ends.
[[noreturn]] void report_toolkit_end(const std::string& description) {
  report_failure(std::make_exception_ptr(ToolkitError(description)));
  std::_Exit(1);
}

}  // namespace

}  // namespace brindlecast

int main() {
  using namespace brindlecast;
  try {
    install_interrupt_handler();
    on_display_loss(report_toolkit_end);
    on_toolkit_panic(report_toolkit_end);
    prepare_toolkit_environment();
    g_out = &console_output();
    process_file(console_input(), *g_out, [] {
      Toolkit toolkit = start_toolkit();
      return ChooseFile([toolkit] { return choose_input_file(toolkit); });
    });
  } catch (...) {
    report_failure(std::current_exception());
  }
  return 1;
}
