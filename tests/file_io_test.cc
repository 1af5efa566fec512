// Putting the CSV in place, the same on every platform: whole or not at
// all, and never over a file that appeared at the first name meanwhile.
#include "convert/file_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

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

}  // namespace
