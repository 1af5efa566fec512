// Pointing the toolkit at its script libraries beside the executable.
#ifndef BRINDLECAST_APP_TOOLKIT_ENV_H_
#define BRINDLECAST_APP_TOOLKIT_ENV_H_

namespace brindlecast {

// Sets TCL_LIBRARY and TK_LIBRARY to the folders "tcl" and "tk" beside the
// executable, replacing inherited values, whether or not the folders exist.
// Must run before the toolkit is loaded. A failure is reported on standard
// error and start-up goes on with the environment as it then stands.
void prepare_toolkit_environment();

}  // namespace brindlecast

#endif  // BRINDLECAST_APP_TOOLKIT_ENV_H_
