#include "convert/path_rules.h"

namespace brindlecast {

namespace {

bool is_windows_separator(char c) { return c == '/' || c == '\\'; }
bool is_posix_separator(char c) { return c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the share prefix "//server/share" at the start of `path`, or 0
// when the path does not begin with one (both names must be non-empty).
size_t share_prefix_length(std::string_view path) {
  if (path.size() < 5 || !is_windows_separator(path[0]) || !is_windows_separator(path[1]) ||
      is_windows_separator(path[2]))
    return 0;
  size_t pos = 2;
  while (pos < path.size() && !is_windows_separator(path[pos]))
    ++pos;  // server name
  if (pos + 1 >= path.size() || is_windows_separator(path[pos + 1]))
    return 0;  // no separator, or no share name after it
  ++pos;
  while (pos < path.size() && !is_windows_separator(path[pos]))
    ++pos;  // share name
  return pos;
}

// Splits once the prefix (with its root separator, if any) is known.
template <typename IsSeparator>
PathParts split_after_prefix(std::string_view path, size_t prefix, IsSeparator is_separator) {
  size_t last = path.size();
  while (last > prefix && !is_separator(path[last - 1]))
    --last;
  // [prefix, last) precedes the final component; drop its trailing separators.
  size_t dir_end = last;
  while (dir_end > prefix && is_separator(path[dir_end - 1]))
    --dir_end;
  return {std::string(path.substr(0, dir_end)), std::string(path.substr(last))};
}

}  // namespace

PathParts split_windows_path(std::string_view path) {
  size_t prefix = 0;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':')
    prefix = 2;
  else
    prefix = share_prefix_length(path);
  if (prefix < path.size() && is_windows_separator(path[prefix]))
    ++prefix;  // the root separator belongs to the prefix
  return split_after_prefix(path, prefix, is_windows_separator);
}

PathParts split_posix_path(std::string_view path) {
  size_t prefix = !path.empty() && path[0] == '/' ? 1 : 0;
  return split_after_prefix(path, prefix, is_posix_separator);
}

std::string strip_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_not_of('.') >= dot)
    return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string join_windows_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !is_windows_separator(out.back()) && out.back() != ':')
    out += '\\';
  out += name;
  return out;
}

std::string join_posix_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/')
    out += '/';
  out += name;
  return out;
}

#ifdef _WIN32
PathParts split_native_path(std::string_view path) { return split_windows_path(path); }
std::string join_native_path(std::string_view folder, std::string_view name) {
  return join_windows_path(folder, name);
}
#else
PathParts split_native_path(std::string_view path) { return split_posix_path(path); }
std::string join_native_path(std::string_view folder, std::string_view name) {
  return join_posix_path(folder, name);
}
#endif

}  // namespace brindlecast
