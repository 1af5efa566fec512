#include "app/toolkit_env.h"

#include <exception>
#include <string>

#include "app/process_env.h"
#include "base/console.h"
#include "base/messages.h"

void prepare_toolkit_environment() {
  try {
    std::string dir = executable_directory();
    if (dir.empty() || dir.back() != kNativeSeparator)
      dir += kNativeSeparator;
    set_environment_variable("TCL_LIBRARY", dir + "tcl");
    set_environment_variable("TK_LIBRARY", dir + "tk");
  } catch (const std::exception& e) {
    write_to_standard_error(std::string(messages::kToolkitVariablesNotSet) + e.what() +
                            std::string(kLineEnd));
  }
}
