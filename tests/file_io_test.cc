// Putting the CSV in place, the same on every platform: whole or not at
// all, and never over a file that appeared at the first name meanwhile.
#include "convert/file_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "test_util.h"

using namespace brindlecast;

namespace {

TEST(FileIo, TheFileIsPutInPlaceWholeOrNotAtAll) {
  TempDir dir;
  const std::string first = dir / "in_Col1.csv", fallback = dir / "in_Col1-New.csv";
  write_file(fallback, "last good");
  const Folder folder(first);
  {
    // Abandoned half-way (a failure, an interrupt): nothing of it remains.
    OutputFile out(folder, first);
    out.write("partial", 7);
  }
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"in_Col1-New.csv"});
  // The first name is taken meanwhile: it is kept, the fallback replaced.
  OutputFile out(folder, first);
  out.write("new", 3);
  write_file(first, "theirs");
  EXPECT_FALSE(place_new(out, first));
  place_over(out, fallback);
  EXPECT_EQ(read_file(first), "theirs");
  EXPECT_EQ(read_file(fallback), "new");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"in_Col1-New.csv", "in_Col1.csv"}));
  // Where the name is free, it is taken.
  OutputFile again(folder, dir / "other.csv");
  again.write("x", 1);
  EXPECT_TRUE(place_new(again, dir / "other.csv"));
  EXPECT_EQ(read_file(dir / "other.csv"), "x");
}

// What is at the fallback name before it is replaced: the same refusals,
// in the same words, on every platform. `make` puts it there and returns
// false where this system cannot make it (symbolic links on Windows without
// the privilege); `refusal` is the text after "cannot create <path>: ", ""
// for what passes, "*" for a refusal in the system's own words.
TEST(FileIo, WhatIsAtTheFallbackNameIsRefusedAlikeEverywhere) {
  namespace fs = std::filesystem;
  TempDir dir, elsewhere;
  const std::string input = dir / "in.txt";
  write_file(input, "a\nb\n");
  write_file(elsewhere / "victim.csv", "victim's");
  const FileIdentity read_from = InputFile(input).identity;
  struct Case {
    const char* name;
    bool (*make)(const std::string& at, const std::string& input, const std::string& other);
    const char* refusal;
  };
  const Case cases[] = {
      {"nothing", [](auto&, auto&, auto&) { return true; }, ""},
      {"a file of its own", [](auto& at, auto&, auto&) { return write_file(at, "older"), true; },
       ""},
      {"the input, by a second name",
       [](auto& at, auto& in, auto&) { return fs::create_hard_link(in, at), true; },
       "it is the input file, which would be overwritten"},
      {"a symbolic link to the input",
       [](auto& at, auto& in, auto&) {
         std::error_code e;
         fs::create_symlink(in, at, e);
         return !e && fs::is_symlink(at);
       },
       "it is a link to the input file, which would be overwritten"},
      {"a symbolic link elsewhere",
       [](auto& at, auto&, auto& other) {
         std::error_code e;
         fs::create_symlink(other, at, e);
         return !e && fs::is_symlink(at);
       },
       "it is a link, which is not followed"},
      {"a read-only file",
       [](auto& at, auto&, auto&) {
         write_file(at, "older");
         fs::permissions(at,
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       },
       "*"},
      {"a folder", [](auto& at, auto&, auto&) { return fs::create_directory(at); }, "*"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = dir / ("in_Col" + std::to_string(++n) + "-New.csv");
    if (!c.make(at, input, elsewhere / "victim.csv")) {
      std::printf("not testable here: %s\n", c.name);
      continue;
    }
    const Folder folder(at);
    std::string refusal;
    bool system_error = false;
    try {
      check_replaceable(folder, at, &read_from);
    } catch (const std::system_error& e) {
      refusal = e.what();
      system_error = true;
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    if (*c.refusal == '\0') {
      EXPECT_EQ(refusal, "");
    } else if (std::string(c.refusal) == "*") {
      EXPECT_TRUE(system_error) << refusal;
      EXPECT_EQ(refusal.rfind("cannot create " + at + ": ", 0), 0u) << refusal;
    } else {
      EXPECT_EQ(refusal, "cannot create " + at + ": " + c.refusal);
    }
  }
  EXPECT_EQ(read_file(input), "a\nb\n");
  EXPECT_EQ(read_file(elsewhere / "victim.csv"), "victim's");
}

}  // namespace
