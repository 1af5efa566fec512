/*
 * Points TCL_LIBRARY and TK_LIBRARY at the tcl and tk folders beside the executable, reporting any
 * failure on standard error instead of passing it on.
 */
#include "app/toolkit_env.h"

#include <exception>
#include <string>

#include "app/process_env.h"
#include "base/console.h"
#include "base/messages.h"
#include "convert/path_rules.h"

namespace brindlecast {

void prepare_toolkit_environment() {
  try {
    std::string dir = executable_directory();
    set_environment_variable("TCL_LIBRARY", join_native_path(dir, "tcl"));
    // A throw here leaves TCL_LIBRARY already replaced.
    set_environment_variable("TK_LIBRARY", join_native_path(dir, "tk"));
  } catch (const std::exception& e) {
    write_to_standard_error(std::string(messages::kToolkitVariablesNotSet) + e.what() +
                            std::string(kLineEnd));
  }
}

}  // namespace brindlecast
