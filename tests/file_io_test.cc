// Putting the CSV in place, the same on every platform: whole or not at
// all, and never over a file that appeared at the first name meanwhile.
#include "convert/file_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <optional>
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
// in the same words and the same order, on every platform. `make` puts it
// there and returns false where this system cannot make it (symbolic links
// on Windows without the privilege, a FIFO on Windows); `refusal` is the
// text after "cannot create <path>: ", "" for what passes.
TEST(FileIo, WhatIsAtTheFallbackNameIsRefusedAlikeEverywhere) {
  namespace fs = std::filesystem;
  TempDir dir, elsewhere;
  const std::string input = dir / "in.txt";
  write_file(input, "a\nb\n");
  write_file(elsewhere / "victim.csv", "victim's");
  fs::create_directory(elsewhere / "folder");
  const FileIdentity read_from = InputFile(input).identity;
  constexpr fs::perms kReadOnly =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    const char* name;
    bool (*make)(const std::string& at, const std::string& input, const std::string& other);
    const char* refusal;
  };
  // A symbolic link, where this system makes one; `other` is a file elsewhere.
  static const auto link_to = [](const std::string& target, const std::string& at) {
    std::error_code e;
    fs::create_symlink(target, at, e);
    return !e && fs::is_symlink(at);
  };
  const Case cases[] = {
      {"nothing", [](auto&, auto&, auto&) { return true; }, ""},
      {"a file of its own", [](auto& at, auto&, auto&) { return write_file(at, "older"), true; },
       ""},
      {"the input, by a second name",
       [](auto& at, auto& in, auto&) { return fs::create_hard_link(in, at), true; },
       "it is the input file, which would be overwritten"},
      {"the input, read-only, by a second name",
       [](auto& at, auto& in, auto&) {
         fs::create_hard_link(in, at);
         fs::permissions(at, kReadOnly);
         return true;
       },
       "it is the input file, which would be overwritten"},
      {"a symbolic link to the input", [](auto& at, auto& in, auto&) { return link_to(in, at); },
       "it is a link to the input file, which would be overwritten"},
      {"a symbolic link elsewhere", [](auto& at, auto&, auto& other) { return link_to(other, at); },
       "it is a link, which is not followed"},
      {"a symbolic link to a folder",
       [](auto& at, auto&, auto& other) {
         return link_to(fs::path(other).parent_path().string() + "/folder", at);
       },
       "it is a link, which is not followed"},
      {"a read-only file",
       [](auto& at, auto&, auto&) {
         write_file(at, "older");
         fs::permissions(at, kReadOnly);
         return true;
       },
       "Permission denied"},
      {"a folder", [](auto& at, auto&, auto&) { return fs::create_directory(at); },
       "Is a directory"},
      {"a FIFO",
       [](auto& at, auto&, auto&) {
#ifdef _WIN32
         (void)at;
         return false;
#else
         return mkfifo(at.c_str(), 0666) == 0;
#endif
       },
       "not a regular file but a pipe (FIFO)"},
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
    try {
      check_replaceable(folder, at, &read_from);
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, *c.refusal == '\0' ? "" : "cannot create " + at + ": " + c.refusal);
    std::error_code ignored;  // so that the folder can be removed (Windows)
    if (fs::is_regular_file(fs::symlink_status(at)))
      fs::permissions(at, fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  EXPECT_EQ(read_file(input), "a\nb\n");
  EXPECT_EQ(read_file(elsewhere / "victim.csv"), "victim's");
}

// The CSV holds its folder itself: the Folder it was made in may go first,
// and the file is still put in place there, or removed when abandoned.
TEST(FileIo, TheCsvOutlivesTheFolderItWasMadeIn) {
  TempDir dir;
  const std::string first = dir / "in_Col1.csv";
  for (bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "put in place" : "abandoned");
    std::optional<OutputFile> out;
    {
      const Folder folder(first);
      out.emplace(folder, first);
    }
    out->write("csv", 3);
    if (placed) {
      EXPECT_TRUE(place_new(*out, first));
    }
    EXPECT_EQ(out->discard(), "");
    out.reset();
    EXPECT_EQ(names_in(dir.path),
              placed ? std::vector<std::string>{"in_Col1.csv"} : std::vector<std::string>{});
  }
  EXPECT_EQ(read_file(first), "csv");
}

}  // namespace
