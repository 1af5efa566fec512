// The process environment: where the executable lives, and environment
// variables.
#ifndef BRINDLECAST_APP_PROCESS_ENV_H_
#define BRINDLECAST_APP_PROCESS_ENV_H_

#include <string>

namespace brindlecast {

// The folder that holds the running executable, from its full path with
// symbolic links resolved, in UTF-8. On Windows: without the extended-length
// prefix, and in the short (8.3) form where the file system has one.
// Throws std::runtime_error when it cannot be determined.
std::string executable_directory();

// Sets (or replaces) the environment variable `name` of this process.
// Throws std::runtime_error on failure.
void set_environment_variable(const char* name, const std::string& value);

}  // namespace brindlecast

#endif  // BRINDLECAST_APP_PROCESS_ENV_H_
