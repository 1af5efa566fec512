/*
 * Checks how a path is split into folder and name and joined back, by Windows rules and by POSIX
 * rules, against tables of expected results. Each case goes through the split, then
 * strip_extension on the name, then a join of the folder with the base name plus "_Col", the
 * column and ".csv". One table row therefore pins the folder, the base name and the final CSV path
 * together. A last test splits executable paths and joins their folder with "tcl", fixing where
 * the library beside the executable is looked for.
 */
#include "convert/path_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace brindlecast;

namespace {

// One table row: the path given, the folder and the base name that splitting and stripping must
// yield, and the whole CSV path expected for the column the test passes.
struct Case {
  std::string input, folder, base_name, output;  // output: for the given column
};

// The output path as the CSV step derives it, by one platform's rules.
template <typename Split, typename Join>
void check(const Case& c, const std::string& column, Split split, Join join) {
  // Names the input in any failure message, since every row of a table runs through the same
  // assertions.
  SCOPED_TRACE(c.input);
  PathParts parts = split(c.input);
  EXPECT_EQ(parts.folder, c.folder);
  // The extension is taken from the name alone, so dots in the folder never count: "C:/a.b/c"
  // gives the folder "C:/a.b", the name "c" and the base "c".
  std::string base = strip_extension(parts.name);
  EXPECT_EQ(base, c.base_name);
  // The join chooses the separator. By the Windows rules, "C:/Data" with "sales_Col3.csv" gives
  // "C:/Data\\sales_Col3.csv", with a backslash even after a folder written with forward slashes.
  // A folder that already ends in a separator, such as "C:/", gets none, and neither does a bare
  // drive such as "C:".
  EXPECT_EQ(join(parts.folder, base + "_Col" + column + ".csv"), c.output);
}

// Binds the Windows split and join, so the Windows rows are checked by the same steps whatever
// platform the tests run on.
void check_windows(const Case& c, const std::string& column) {
  check(c, column, split_windows_path, join_windows_path);
}

void check_posix(const Case& c, const std::string& column) {
  check(c, column, split_posix_path, join_posix_path);
}

// Drive roots, share roots and a lone leading separator keep their trailing separator in the
// folder, so "C:/sales.txt" splits to "C:/" and joins back without a doubled separator. Repeated
// separators between folder and name are dropped, as in "C:/Data//sales.txt".
TEST(PathRules, WindowsPaths) {
  // Only the part after the last dot is an extension, and a leading dot does not start one. So
  // ".profile" stays whole, "archive." loses just its dot, ".a.b" gives ".a", and "a..b" gives
  // "a.".
  const Case cases[] = {
      // The examples that define the rules.
      {"C:/Data/sales.txt", "C:/Data", "sales", "C:/Data\\sales_Col3.csv"},
      {"C:\\Data\\sales.txt", "C:\\Data", "sales", "C:\\Data\\sales_Col3.csv"},
      {"C:/sales.txt", "C:/", "sales", "C:/sales_Col3.csv"},
      {"C:/Data/report.final.txt", "C:/Data", "report.final", "C:/Data\\report.final_Col3.csv"},
      {"C:/Data/notes", "C:/Data", "notes", "C:/Data\\notes_Col3.csv"},
      {"C:/.profile", "C:/", ".profile", "C:/.profile_Col3.csv"},
      {"C:/Data/archive.", "C:/Data", "archive", "C:/Data\\archive_Col3.csv"},
      {"//server/share/sales.txt", "//server/share/", "sales", "//server/share/sales_Col3.csv"},
      // More: drives, shares, mixed and repeated separators, dots.
      {"C:/in.txt", "C:/", "in", "C:/in_Col3.csv"},
      {"C:\\in.txt", "C:\\", "in", "C:\\in_Col3.csv"},
      {"C:in.txt", "C:", "in", "C:in_Col3.csv"},  // drive-relative: no separator added
      {"d:\\a\\b\\c.csv", "d:\\a\\b", "c", "d:\\a\\b\\c_Col3.csv"},
      {"C:/Data\\sub/x.txt", "C:/Data\\sub", "x", "C:/Data\\sub\\x_Col3.csv"},  // mixed
      {"C:/Data//sales.txt", "C:/Data", "sales", "C:/Data\\sales_Col3.csv"},
      {"C:\\\\x.txt", "C:\\", "x", "C:\\x_Col3.csv"},  // extra separators after the root
      {"\\\\server\\share\\x.txt", "\\\\server\\share\\", "x", "\\\\server\\share\\x_Col3.csv"},
      {"//server/share/dir/x.txt", "//server/share/dir", "x", "//server/share/dir\\x_Col3.csv"},
      {"\\x.txt", "\\", "x", "\\x_Col3.csv"},
      {"/x.txt", "/", "x", "/x_Col3.csv"},
      {"x.txt", "", "x", "x_Col3.csv"},
      {"dir\\x.txt", "dir", "x", "dir\\x_Col3.csv"},
      {"C:/a.b/c", "C:/a.b", "c", "C:/a.b\\c_Col3.csv"},  // dots of the folder do not count
      {"C:/Data/...", "C:/Data", "...", "C:/Data\\..._Col3.csv"},
      {"C:/Data/..a", "C:/Data", "..a", "C:/Data\\..a_Col3.csv"},
      {"C:/Data/.a.b", "C:/Data", ".a", "C:/Data\\.a_Col3.csv"},
      {"C:/Data/a..b", "C:/Data", "a.", "C:/Data\\a._Col3.csv"},
  };
  // Every row uses column "3", so each expected output ends in "_Col3.csv".
  for (const Case& c : cases)
    check_windows(c, "3");
}

// By POSIX rules only "/" separates, so a backslash stays part of the name, and "C:/x.txt" splits
// to the plain folder "C:". A root of one or more slashes folds to "/", and relative folders such
// as "." and "../up" are kept as given.
TEST(PathRules, PosixPaths) {
  const Case cases[] = {
      {"/data/sales.txt", "/data", "sales", "/data/sales_Col3.csv"},
      {"/in.txt", "/", "in", "/in_Col3.csv"},
      {"in.txt", "", "in", "in_Col3.csv"},
      {"data/in.txt", "data", "in", "data/in_Col3.csv"},
      {"./in.txt", ".", "in", "./in_Col3.csv"},
      {"../up/in.txt", "../up", "in", "../up/in_Col3.csv"},
      {"/data/report.final.txt", "/data", "report.final", "/data/report.final_Col3.csv"},
      {"/home/u/.profile", "/home/u", ".profile", "/home/u/.profile_Col3.csv"},
      {"/data/archive.", "/data", "archive", "/data/archive_Col3.csv"},
      {"/data/notes", "/data", "notes", "/data/notes_Col3.csv"},
      {"/data//sales.txt", "/data", "sales", "/data/sales_Col3.csv"},  // trailing slashes
      {"/data///sales.txt", "/data", "sales", "/data/sales_Col3.csv"},
      {"//sales.txt", "/", "sales", "/sales_Col3.csv"},  // the root stays
      {"a\\b.txt", "", "a\\b", "a\\b_Col3.csv"},         // a backslash is no separator here
      {"C:/x.txt", "C:", "x", "C:/x_Col3.csv"},
      {"/d\u00E9j\u00E0/\u00FCber.txt", "/d\u00E9j\u00E0", "\u00FCber",
       "/d\u00E9j\u00E0/\u00FCber_Col3.csv"},
  };
  for (const Case& c : cases)
    check_posix(c, "3");
}

// The folder of the executable's path, and the toolkit's library beside the
// executable joined to it, as start-up derives them.
TEST(PathRules, ExecutableFolders) {
  // The path of an executable, the folder that splitting must yield, and the library path expected
  // from joining that folder with "tcl".
  struct Executable {
    std::string path, folder, library;
  };
  // Short names with "~" must pass through unchanged. A share root keeps its trailing backslash
  // just as a drive root does, so the library joins to "\\\\server\\share\\tcl" with no doubled
  // separator.
  const Executable windows[] = {
      {"C:\\Program Files\\Brindlecast\\brindlecast.exe", "C:\\Program Files\\Brindlecast",
       "C:\\Program Files\\Brindlecast\\tcl"},
      {"C:\\PROGRA~1\\BRINDL~1\\brindlecast.exe", "C:\\PROGRA~1\\BRINDL~1",
       "C:\\PROGRA~1\\BRINDL~1\\tcl"},
      {"C:\\brindlecast.exe", "C:\\", "C:\\tcl"},  // the drive's root stays
      {"\\\\server\\share\\brindlecast.exe", "\\\\server\\share\\", "\\\\server\\share\\tcl"},
      {"\\\\server\\share\\app\\brindlecast.exe", "\\\\server\\share\\app",
       "\\\\server\\share\\app\\tcl"},
  };
  const Executable posix[] = {
      {"/usr/bin/brindlecast", "/usr/bin", "/usr/bin/tcl"},
      {"/opt/brindle cast/d\u00E9j\u00E0/brindlecast", "/opt/brindle cast/d\u00E9j\u00E0",
       "/opt/brindle cast/d\u00E9j\u00E0/tcl"},
      {"/brindlecast", "/", "/tcl"},  // the root stays
  };
  // A generic lambda, so one body takes either platform's split and join; only the folder of the
  // split is used.
  auto check_executable = [](const Executable& e, auto split, auto join) {
    SCOPED_TRACE(e.path);
    std::string folder = split(e.path).folder;
    EXPECT_EQ(folder, e.folder);
    EXPECT_EQ(join(folder, "tcl"), e.library);
  };
  for (const Executable& e : windows)
    check_executable(e, split_windows_path, join_windows_path);
  for (const Executable& e : posix)
    check_executable(e, split_posix_path, join_posix_path);
}

}  // namespace
