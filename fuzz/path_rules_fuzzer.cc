// The path rules, Windows and POSIX, compared with reference versions that
// follow the wording of the rules step by step; and the output name: it ends
// in "_Col<n>.csv" or "_Col<n>-New.csv", keeps the input's base name, and
// lies in the input's folder.
//
// Input: byte 0 picks the column number (1..250, or one beyond 64 bits), the
// rest is the input path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/column_index.h"
#include "convert/csv_output.h"
#include "convert/path_rules.h"
#include "reference.h"

using namespace brindlecast;

namespace {

bool is_windows_separator(char c) { return c == '/' || c == '\\'; }

// Length of the Windows prefix: a drive letter and a colon; or two
// separators, a server name, a separator and a share name; or a single
// leading separator. A separator right after a drive or share is its root.
size_t windows_prefix(std::string_view p) {
  size_t n = 0;
  bool letter = p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  if (letter && p[1] == ':') {
    n = 2;
  } else if (p.size() >= 3 && is_windows_separator(p[0]) && is_windows_separator(p[1]) &&
             !is_windows_separator(p[2])) {
    size_t server_end = 2;
    while (server_end < p.size() && !is_windows_separator(p[server_end]))
      ++server_end;
    size_t share_begin = server_end + 1;
    size_t share_end = share_begin;
    while (share_end < p.size() && !is_windows_separator(p[share_end]))
      ++share_end;
    if (server_end < p.size() && share_end > share_begin)
      n = share_end;
  }
  if (n < p.size() && is_windows_separator(p[n]))
    ++n;  // the root, or a single leading separator
  return n;
}

PathParts reference_split(std::string_view p, size_t prefix, bool (*is_separator)(char)) {
  std::string_view rest = p.substr(prefix);
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < rest.size(); ++i)
    if (is_separator(rest[i]))
      last = i;
  std::string_view before = last == std::string_view::npos ? "" : rest.substr(0, last + 1);
  std::string_view name = last == std::string_view::npos ? rest : rest.substr(last + 1);
  while (!before.empty() && is_separator(before.back()))
    before.remove_suffix(1);
  return {std::string(p.substr(0, prefix)) + std::string(before), std::string(name)};
}

PathParts reference_split_windows(std::string_view p) {
  return reference_split(p, windows_prefix(p), is_windows_separator);
}

PathParts reference_split_posix(std::string_view p) {
  return reference_split(p, !p.empty() && p[0] == '/' ? 1 : 0, [](char c) { return c == '/'; });
}

// Without the part from the last dot on, if something other than a dot
// stands before that dot.
std::string reference_strip(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return std::string(name);
  for (size_t i = 0; i < dot; ++i)
    if (name[i] != '.')
      return std::string(name.substr(0, dot));
  return std::string(name);
}

std::string reference_join_windows(std::string_view folder, std::string_view name) {
  bool plain =
      folder.empty() || folder.back() == '/' || folder.back() == '\\' || folder.back() == ':';
  return std::string(folder) + (plain ? "" : "\\") + std::string(name);
}

std::string reference_join_posix(std::string_view folder, std::string_view name) {
  bool plain = folder.empty() || folder.back() == '/';
  return std::string(folder) + (plain ? "" : "/") + std::string(name);
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void check_parts(const PathParts& got, const PathParts& want, const char* what,
                 std::string_view path) {
  ref::check(got.folder == want.folder && got.name == want.name, what,
             std::string(path) + "\ngot: [" + got.folder + "] [" + got.name + "]\nwant: [" +
                 want.folder + "] [" + want.name + "]");
}

// The output name for `input` by one set of rules: it is the input's base
// name with the column suffix, and it lies in the input's folder.
void check_output_name(std::string_view input, const std::string& output, const std::string& number,
                       PathParts (*split)(std::string_view)) {
  PathParts in = split(input);
  PathParts out = split(output);
  std::string stem = strip_extension(in.name);
  ref::check(out.name == stem + "_Col" + number + ".csv" ||
                 out.name == stem + "_Col" + number + "-New.csv",
             "output name", std::string(input) + " -> " + output);
  ref::check(in.name.compare(0, stem.size(), stem) == 0 &&
                 (stem.size() == in.name.size() || in.name[stem.size()] == '.'),
             "base name is not the input name less an extension", std::string(input));
  // Same folder; a bare share prefix gains its root separator when joined.
  ref::check(out.folder == in.folder || (out.folder.size() == in.folder.size() + 1 &&
                                         out.folder.compare(0, in.folder.size(), in.folder) == 0 &&
                                         is_windows_separator(out.folder.back())),
             "output is not in the input's folder", std::string(input) + " -> " + output);
}

// Whether Windows could hand out `path` at all: a colon only right after a
// drive letter (names cannot hold one), and two leading separators only as
// part of a whole share prefix. Other paths follow the rules all the same,
// but their folder need not survive a round trip ("//x" + "\\name" reads
// as a share).
bool dialog_could_return(std::string_view path) {
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (path.find(':', drive ? 2 : 0) != std::string_view::npos)
    return false;
  bool two_separators =
      path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1]);
  return !two_separators || windows_prefix(path) > 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  ColumnIndex column;
  if (data[0] <= 250) {
    column.index = data[0];
    column.number = std::to_string(data[0] + 1);
  } else {
    column.index = UINT64_MAX;
    column.number = "1" + std::string(40, '0');
  }
  std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);

  PathParts windows = split_windows_path(path);
  PathParts posix = split_posix_path(path);
  check_parts(windows, reference_split_windows(path), "Windows split", path);
  check_parts(posix, reference_split_posix(path), "POSIX split", path);
  ref::check(strip_extension(path) == reference_strip(path), "strip_extension", std::string(path));
  for (const PathParts* parts : {&windows, &posix}) {
    ref::check(join_windows_path(parts->folder, parts->name) ==
                   reference_join_windows(parts->folder, parts->name),
               "Windows join", std::string(path));
    ref::check(join_posix_path(parts->folder, parts->name) ==
                   reference_join_posix(parts->folder, parts->name),
               "POSIX join", std::string(path));
  }

  // The output name by both sets of rules: the real one for this platform
  // (which also looks whether the first name is taken, here in the current
  // folder, held as a cycle holds the input's), and the other one composed
  // the same way.
  static const Folder current("x");
  std::string native_output = choose_output_path(current, std::string(path), column);
  ref::check(ends_with(native_output, "_Col" + column.number + ".csv") ||
                 ends_with(native_output, "_Col" + column.number + "-New.csv"),
             "output name suffix", native_output);
#ifdef _WIN32
  check_output_name(path, native_output, column.number, split_windows_path);
#else
  check_output_name(path, native_output, column.number, split_posix_path);
  if (dialog_could_return(path)) {
    std::string windows_output = join_windows_path(
        windows.folder, strip_extension(windows.name) + "_Col" + column.number + ".csv");
    check_output_name(path, windows_output, column.number, split_windows_path);
  }
#endif
  return 0;
}
