// Putting the CSV in place on POSIX systems: whole or not at all, never over
// a file that appeared at the first name, and never through what is at the
// fallback name.
#include "convert/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// The names in `folder`, hidden ones too.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileIoPosix, TheFileIsPutInPlaceWholeOrNotAtAll) {
  TempDir dir;
  const std::string first = dir / "in_Col1.csv", fallback = dir / "in_Col1-New.csv";
  write_file(fallback, "last good");
  {
    // Abandoned half-way (a failure, an interrupt): nothing of it remains.
    OutputFile out(first);
    out.write("partial", 7);
  }
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"in_Col1-New.csv"});
  // The first name is taken meanwhile: it is kept, the fallback replaced.
  OutputFile out(first);
  out.write("new", 3);
  write_file(first, "theirs");
  EXPECT_FALSE(place_new(out, first));
  place_over(out, fallback);
  EXPECT_EQ(read_file(first), "theirs");
  EXPECT_EQ(read_file(fallback), "new");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"in_Col1-New.csv", "in_Col1.csv"}));
  // Where the name is free, it is taken.
  OutputFile again(dir / "other.csv");
  again.write("x", 1);
  EXPECT_TRUE(place_new(again, dir / "other.csv"));
  EXPECT_EQ(read_file(dir / "other.csv"), "x");
}

TEST(FileIoPosix, TheFallbackIsReplacedAsANameNeverWrittenThrough) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  const std::string other = dir / "other.txt";
  write_file(other, "other bytes");
  // A hard link: the file's other name keeps its bytes.
  ASSERT_EQ(link(other.c_str(), fallback.c_str()), 0);
  check_replaceable(fallback, nullptr);
  OutputFile out(fallback);
  out.write("csv", 3);
  place_over(out, fallback);
  EXPECT_EQ(read_file(fallback), "csv");
  EXPECT_EQ(read_file(other), "other bytes");
  // The file that was read is refused, whatever its name now.
  const FileIdentity read_from = InputFile(other).identity;
  ASSERT_EQ(unlink(fallback.c_str()), 0);
  ASSERT_EQ(link(other.c_str(), fallback.c_str()), 0);
  ASSERT_EQ(rename(other.c_str(), (dir / "moved.txt").c_str()), 0);
  try {
    check_replaceable(fallback, &read_from);
    ADD_FAILURE() << "the input was not refused";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot create " + fallback + ": it is the input file, which would be overwritten");
  }
}

TEST(FileIoPosix, AnUnknownStateOfTheFirstNameCountsAsTaken) {
  TempDir dir;
  EXPECT_FALSE(path_exists(dir / "missing.csv"));
  EXPECT_FALSE(path_exists(dir / "missing/x.csv"));  // no such folder
  write_file(dir / "file", "x");
  EXPECT_FALSE(path_exists(dir / "file/x.csv"));     // not a folder
  EXPECT_TRUE(path_exists(dir / "file"));
  // A folder that cannot be searched: whether the name is taken is unknown
  // (root searches it all the same).
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir / "closed");
    chmod((dir / "closed").c_str(), 0);
    EXPECT_TRUE(path_exists(dir / "closed/x.csv"));
    chmod((dir / "closed").c_str(), 0700);
  }
}

}  // namespace
