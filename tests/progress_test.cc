/*
 * Checks the text of the progress line for given bytes done, total and elapsed time, and how it is
 * cut to a terminal width. It also checks that a Progress started on a stream that is not a
 * terminal stays off and writes nothing.
 */
#include "dialogue/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

using namespace brindlecast;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// In the first row, 45% took 65 s, so the remaining 55% at that rate takes 65 × 55 / 45 ≈ 79 s,
// shown as 1 min 19 s. Amounts use decimal units (10^9 bytes to the GB) and are cut, not rounded:
// 999 bytes show as 0.9 kB and 99%.
TEST(Progress, LineShowsShareAmountsAndTimeLeft) {
  struct Case {
    uint64_t done, total;
    ProgressClock::duration elapsed;
    const char* line;
  } cases[] = {
      {4500000000, 10000000000, seconds(65),
       "Reading: 45% (4.5 of 10.0 GB), about 1 min 19 s left"},
      {1, 3, seconds(2), "Reading: 33% (1 of 3 B), about 4 s left"},
      {999, 1000, seconds(1), "Reading: 99% (0.9 of 1.0 kB), about 0 s left"},
      {250000000, 999000000, seconds(3000),
       "Reading: 25% (250.0 of 999.0 MB), about 2 h 29 min left"},
      {123456789, 123456789, seconds(9), "Reading: 100% (123.4 of 123.4 MB)"},
      // The time left is not guessed from too little, in bytes or in time.
      {9, 1000, seconds(30), "Reading: 0% (0.0 of 1.0 kB)"},
      {500, 1000, milliseconds(900), "Reading: 50% (0.5 of 1.0 kB)"},
      // A size of 0 (a file under /proc) or one that the file has outgrown.
      {2500000, 0, seconds(5), "Reading: 2.5 MB"},
      {2048, 1024, seconds(5), "Reading: 2.0 kB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(progress_line("Reading", c.done, c.total, c.elapsed, 79), c.line);
  }
}

// At width 20 the line ends after "45%", exactly 20 characters; a width of 0 leaves nothing.
TEST(Progress, LineIsCutToTheWidthOfTheTerminal) {
  EXPECT_EQ(progress_line("Writing the CSV", 45, 100, seconds(10), 20), "Writing the CSV: 45%");
  EXPECT_EQ(progress_line("Writing the CSV", 45, 100, seconds(10), 0), "");
}

TEST(Progress, NothingIsShownOnAStreamThatIsNoTerminal) {
  std::ostringstream out;
  Progress progress = start_progress(out, "Reading the column", 100);
  // The stream is not a terminal, so on is false, and the later note_progress and end_progress
  // calls write nothing.
  EXPECT_FALSE(progress.on);
  note_progress(&progress, 50);
  end_progress(progress);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
