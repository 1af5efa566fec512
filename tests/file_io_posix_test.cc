// Putting the CSV in place on POSIX systems: never through what is at the
// fallback name, and never at a name whose state is unknown.
#include "convert/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

TEST(FileIoPosix, TheFallbackIsReplacedAsANameNeverWrittenThrough) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  const std::string other = dir / "other.txt";
  write_file(other, "other bytes");
  // A hard link: the file's other name keeps its bytes.
  ASSERT_EQ(link(other.c_str(), fallback.c_str()), 0);
  const Folder folder(fallback);
  check_replaceable(folder, fallback, nullptr);
  OutputFile out(folder, fallback);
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
    check_replaceable(folder, fallback, &read_from);
    ADD_FAILURE() << "the input was not refused";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot create " + fallback + ": it is the input file, which would be overwritten");
  }
}

TEST(FileIoPosix, AnUnknownStateOfTheFirstNameCountsAsTaken) {
  TempDir dir;
  const Folder folder(dir / "x.csv");
  EXPECT_FALSE(path_exists(folder, dir / "missing.csv"));
  write_file(dir / "file", "x");
  EXPECT_TRUE(path_exists(folder, dir / "file"));
  // A folder that cannot be searched: whether the name is taken is unknown
  // (root searches it all the same).
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir / "closed");
    const Folder closed(dir / "closed/x.csv");
    chmod((dir / "closed").c_str(), 0);
    EXPECT_TRUE(path_exists(closed, dir / "closed/x.csv"));
    chmod((dir / "closed").c_str(), 0700);
  }
}

}  // namespace
