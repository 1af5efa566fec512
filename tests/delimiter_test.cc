#include "convert/delimiter.h"

#include <gtest/gtest.h>

#include <string>

#include "read_sample.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

TEST(Delimiter, ChosenFromTheFirstLineByTheFirstRuleThatHolds) {
  struct Case {
    std::string sample;  // the first line, with "\n" when it had a line end
    Delimiter expected;
  } cases[] = {
      {"a,b\tc\n", Delimiter::kComma},  // comma wins over tab
      {"a\tb,c\n", Delimiter::kComma},
      {"a  b,c\n", Delimiter::kComma},     // and over a run
      {"\"x,y\" z\n", Delimiter::kComma},  // quotes do not hide it
      {"a\tb c\n", Delimiter::kTab},
      {"a\t\tb\n", Delimiter::kTab},        // tab wins over a run of tabs
      {"a b c\n", Delimiter::kSpace},       // the line end alone is no run
      {"a b c", Delimiter::kSpace},         // first line is also the last
      {"a b c ", Delimiter::kSpace},        // trailing space, but no line end after it
      {"a b c \n", Delimiter::kRuns},       // trailing space and the line end
      {"a b c\u00A0\n", Delimiter::kRuns},  // trailing no-break space and the line end
      {"a b\f\n", Delimiter::kRuns},
      {"a  b\n", Delimiter::kRuns},  // two spaces
      {"a  b", Delimiter::kRuns},
      {"a b  c d\n", Delimiter::kRuns},  // the run need not be at the start
      {"  a\n", Delimiter::kRuns},
      {"a \u3000b\n", Delimiter::kRuns},  // a run of mixed white space
      {"a\u2028\u2029b\n", Delimiter::kRuns},
      {"a\u3000b\n", Delimiter::kSpace},        // one white-space character is no run
      {"a\u200B\u200Bb\n", Delimiter::kSpace},  // zero-width spaces are no white space
      {"\uFEFF\uFEFFa b\n", Delimiter::kSpace},
      {"", Delimiter::kSpace},    // empty file
      {"\n", Delimiter::kSpace},  // empty first line
      {" \n", Delimiter::kRuns},  // one space and the line end
      {" ", Delimiter::kSpace},
      {"abc\n", Delimiter::kSpace},
      {"\u00E9\u00E9 \u00E9\n", Delimiter::kSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.sample));
    Delimiter got = choose_delimiter(c.sample);
    EXPECT_EQ(got, c.expected) << name_of(got) << " instead of " << name_of(c.expected);
  }
}

}  // namespace
