// Start-up: point the toolkit at its libraries, then run the cycle until a
// failure that no step handles ends the program with status 1.
#include <exception>
#include <string>

#include "app/failure_report.h"
#include "app/toolkit_env.h"
#include "dialogue/console.h"
#include "dialogue/file_chooser.h"
#include "dialogue/interrupt.h"
#include "dialogue/process_file.h"

int main() {
  std::ostream* out = nullptr;
  try {
    install_interrupt_handler();
    prepare_toolkit_environment();
    out = &console_output();
    process_file(console_input(), *out, [] {
      Toolkit toolkit = start_toolkit();
      return ChooseFile([toolkit] { return choose_input_file(toolkit); });
    });
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    // Messages printed before the failure still reach the console.
    try {
      if (out != nullptr)
        out->flush();
    } catch (...) {
    }
    std::string report = describe_failure(failure);
    std::string native;
    for (char c : report) {
      if (c == '\n')
        native += kLineEnd;
      else
        native += c;
    }
    write_to_standard_error(native);
  }
  return 1;
}
