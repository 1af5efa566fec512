// Splitting and joining paths, by Windows rules and by POSIX rules. Both sets
// are plain functions of text; the build uses the one of its platform.
#ifndef BRINDLECAST_CONVERT_PATH_RULES_H_
#define BRINDLECAST_CONVERT_PATH_RULES_H_

#include <string>
#include <string_view>

namespace brindlecast {

// A path cut into its directory part and its final component.
struct PathParts {
  std::string folder;  // may be empty
  std::string name;    // the final component
};

// Windows rules: "/" and "\" both separate. A prefix is a drive ("C:") or a
// share ("//server/share"), with the one separator after it as its root; a
// path starting with one separator has that as its prefix. The directory
// part is the prefix plus what precedes the final component, without
// trailing separators (the root stays).
PathParts split_windows_path(std::string_view path);

// POSIX rules: only "/" separates; a leading "/" is the root and stays.
PathParts split_posix_path(std::string_view path);

// `name` without its last extension: the part from its last dot on, when at
// least one character other than a dot stands before that dot.
std::string strip_extension(std::string_view name);

// Windows rules: the folder, a backslash and the name; no backslash when the
// folder is empty or ends in "/", "\" or ":".
std::string join_windows_path(std::string_view folder, std::string_view name);

// POSIX rules: the folder, a slash and the name; no slash when the folder is
// empty or ends in "/".
std::string join_posix_path(std::string_view folder, std::string_view name);

// The rules of the platform this is built for.
PathParts split_native_path(std::string_view path);
std::string join_native_path(std::string_view folder, std::string_view name);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_PATH_RULES_H_
