#include "convert/delimiter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "read_sample.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

const char* name_of(Delimiter d) {
  switch (d) {
    case Delimiter::kComma:
      return "comma";
    case Delimiter::kTab:
      return "tab";
    case Delimiter::kSpace:
      return "single space";
    case Delimiter::kRuns:
      return "runs";
  }
  return "?";
}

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

// All fields of `line`, by asking for each index until there is none.
std::vector<std::string> fields_of(std::string_view line, Delimiter d) {
  std::vector<std::string> fields;
  for (uint64_t i = 0;; ++i) {
    std::optional<std::string_view> f = field_at(line, d, i);
    if (!f)
      break;
    fields.emplace_back(*f);
    if (fields.size() > 100) {
      ADD_FAILURE() << "no end of fields";
      break;
    }
  }
  return fields;
}

TEST(Delimiter, FieldsOfALine) {
  using V = std::vector<std::string>;
  struct Case {
    std::string line;  // already trimmed
    Delimiter delimiter;
    V fields;
  } cases[] = {
      {"a", Delimiter::kComma, {"a"}},
      {"a,b,c", Delimiter::kComma, {"a", "b", "c"}},
      {"a,,c", Delimiter::kComma, {"a", "", "c"}},
      {",b", Delimiter::kComma, {"", "b"}},
      {"a,", Delimiter::kComma, {"a", ""}},
      {",", Delimiter::kComma, {"", ""}},
      {",,,", Delimiter::kComma, {"", "", "", ""}},           // k separators give k + 1 fields
      {"a, b ,c", Delimiter::kComma, {"a", " b ", "c"}},      // untrimmed
      {"\"x,y\",z", Delimiter::kComma, {"\"x", "y\"", "z"}},  // quotes are ordinary
      {"a\tb,c", Delimiter::kComma, {"a\tb", "c"}},
      {"a\tb\tc", Delimiter::kTab, {"a", "b", "c"}},
      {"a\t\tc", Delimiter::kTab, {"a", "", "c"}},
      {"a b\tc", Delimiter::kTab, {"a b", "c"}},
      {"a b c", Delimiter::kSpace, {"a", "b", "c"}},
      {"a  b", Delimiter::kSpace, {"a", "", "b"}},
      {"a\u3000b c", Delimiter::kSpace, {"a\u3000b", "c"}},
      {"a\tb c", Delimiter::kSpace, {"a\tb", "c"}},
      {"p q  r", Delimiter::kRuns, {"p q", "r"}},
      {"a  b   c", Delimiter::kRuns, {"a", "b", "c"}},
      {"a \u00A0 b", Delimiter::kRuns, {"a", "b"}},  // one run of mixed white space
      {"a\t\tb\r\nc", Delimiter::kRuns, {"a", "b", "c"}},
      {"a\u3000b", Delimiter::kRuns, {"a\u3000b"}},  // a single character stays inside
      {"x y\u2028z  \U0001F50D w", Delimiter::kRuns, {"x y\u2028z", "\U0001F50D w"}},
      {"a\u200B\u200Bb", Delimiter::kRuns, {"a\u200B\u200Bb"}},
      {"abc", Delimiter::kRuns, {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.line) + " by " + name_of(c.delimiter));
    EXPECT_EQ(fields_of(c.line, c.delimiter), c.fields);
  }
}

TEST(Delimiter, IndexFarBeyondTheFieldsGivesNothing) {
  for (Delimiter d : {Delimiter::kComma, Delimiter::kTab, Delimiter::kSpace, Delimiter::kRuns}) {
    SCOPED_TRACE(name_of(d));
    EXPECT_FALSE(field_at("a,b\tc d  e", d, 5).has_value());
    EXPECT_FALSE(field_at("a,b\tc d  e", d, UINT64_MAX).has_value());
  }
}

}  // namespace
