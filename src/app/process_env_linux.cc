/*
 * Finds the folder of the running executable by resolving /proc/self/exe, and sets environment
 * variables, replacing any inherited value; each failure throws std::system_error carrying errno.
 */
#include "app/process_env.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "base/messages.h"
#include "convert/path_rules.h"

namespace brindlecast {

std::string executable_directory() {
  // /proc/self/exe names the executable itself, links already resolved.
  char* real = realpath("/proc/self/exe", nullptr);
  if (real == nullptr)
    throw std::system_error(errno, std::generic_category(), messages::kCannotResolveExecutable);
  std::string path(real);
  // realpath with a null buffer mallocs its result, so it is freed once copied into path.
  free(real);
  return split_native_path(path).folder;
}

void set_environment_variable(const char* name, const std::string& value) {
  if (setenv(name, value.c_str(), 1) != 0)
    throw std::system_error(errno, std::generic_category(), messages::cannot_set(name));
}

}  // namespace brindlecast
