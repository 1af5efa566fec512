/*
 * Finds the executable's folder from /proc/self/exe and sets environment variables, replacing
 * existing values; failures throw std::system_error carrying errno.
 */
#include "app/process_env.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

std::string executable_directory() {
  // /proc/self/exe names the executable itself, links already resolved.
  char* real = realpath("/proc/self/exe", nullptr);
  if (real == nullptr)
    throw std::system_error(errno, std::generic_category(),
                            "cannot resolve the executable's path");
  std::string path(real);
  free(real);
  std::string::size_type slash = path.rfind('/');
  // Keeps the text before the last slash; for /app the slash is at 0, so "/" is returned instead
  // of an empty folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

void set_environment_variable(const char* name, const std::string& value) {
  if (setenv(name, value.c_str(), 1) != 0)
    throw std::system_error(errno, std::generic_category(),
                            std::string("cannot set ") + name);
}
