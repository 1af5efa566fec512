#include "convert/field_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "read_sample.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

const char* name_of(LineVerdict v) {
  switch (v) {
    case LineVerdict::kBlank:
      return "blank";
    case LineVerdict::kTooFewFields:
      return "too few fields";
    case LineVerdict::kEmptyField:
      return "empty field";
    case LineVerdict::kValue:
      return "value";
  }
  return "?";
}

// What one line gives, from the untrimmed line to the value: trimming comes
// before splitting, so the fields of a line with a tab or a space at an end
// shift; an empty field and a blank line are skipped without a warning.
TEST(FieldRule, WhatALineGives) {
  constexpr uint64_t kFar = UINT64_MAX;
  struct Case {
    std::string raw;
    Delimiter delimiter;
    uint64_t index;
    LineVerdict verdict;
    std::string value;
  } cases[] = {
      {"", Delimiter::kComma, 0, LineVerdict::kBlank, ""},
      {" \t\u3000\u00A0", Delimiter::kTab, 1, LineVerdict::kBlank, ""},
      {"\u2028", Delimiter::kRuns, 0, LineVerdict::kBlank, ""},
      {"a,b", Delimiter::kComma, 2, LineVerdict::kTooFewFields, ""},
      {"x", Delimiter::kComma, kFar, LineVerdict::kTooFewFields, ""},
      {"a,,c", Delimiter::kComma, 1, LineVerdict::kEmptyField, ""},
      {"a, \u3000 ,c", Delimiter::kComma, 1, LineVerdict::kEmptyField, ""},  // trims to nothing
      {"  ,  ", Delimiter::kComma, 0, LineVerdict::kEmptyField, ""},         // commas stay
      {",b", Delimiter::kComma, 0, LineVerdict::kEmptyField, ""},
      {",b", Delimiter::kComma, 1, LineVerdict::kValue, "b"},
      {" a\u00A0, b\u3000,c", Delimiter::kComma, 1, LineVerdict::kValue, "b"},
      {"\uFEFFa,b", Delimiter::kComma, 0, LineVerdict::kValue, "\uFEFFa"},  // no white space
      {"\"x,y\",z", Delimiter::kComma, 1, LineVerdict::kValue, "y\""},
      {"\ta\tb", Delimiter::kTab, 1, LineVerdict::kValue, "b"},  // the leading tab goes first
      {"a\t\t", Delimiter::kTab, 1, LineVerdict::kTooFewFields, ""},
      {"a\t \tb", Delimiter::kTab, 1, LineVerdict::kEmptyField, ""},
      {"a  b", Delimiter::kSpace, 1, LineVerdict::kEmptyField, ""},
      {"a b", Delimiter::kSpace, 2, LineVerdict::kTooFewFields, ""},
      {"a\u3000b c", Delimiter::kSpace, 0, LineVerdict::kValue, "a\u3000b"},
      {"p q  r", Delimiter::kRuns, 0, LineVerdict::kValue, "p q"},
      {"p q  r", Delimiter::kRuns, 1, LineVerdict::kValue, "r"},
      {" x \u3000y\t", Delimiter::kRuns, 1, LineVerdict::kValue, "y"},
      {"a b c", Delimiter::kRuns, 1, LineVerdict::kTooFewFields, ""},  // single spaces stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.raw) + " by " + name_of(c.delimiter) + ", index " +
                 std::to_string(c.index));
    FieldOfLine got = field_of_line(c.raw, c.delimiter, c.index);
    EXPECT_EQ(got.verdict, c.verdict)
        << name_of(got.verdict) << " instead of " << name_of(c.verdict);
    EXPECT_EQ(got.value, c.value);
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

TEST(FieldRule, FieldsOfATrimmedLine) {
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

TEST(FieldRule, IndexFarBeyondTheFieldsGivesNothing) {
  for (Delimiter d : {Delimiter::kComma, Delimiter::kTab, Delimiter::kSpace, Delimiter::kRuns}) {
    SCOPED_TRACE(name_of(d));
    EXPECT_FALSE(field_at("a,b\tc d  e", d, 5).has_value());
    EXPECT_FALSE(field_at("a,b\tc d  e", d, UINT64_MAX).has_value());
  }
}

// Separators are counted 64 bytes at a time: before, at and after the edges
// of those blocks, and in the last bytes, which are read from a copy (the
// text is a string of its own size here, with nothing readable after it).
TEST(FieldRule, SeparatorsCountedAcrossBlockEdges) {
  for (size_t size : {1u, 63u, 64u, 65u, 127u, 128u, 130u, 200u}) {
    for (size_t every : {1u, 5u, 63u, 64u, 100u}) {
      std::string text(size, 'x');
      std::vector<size_t> seps;
      for (size_t i = every - 1; i < size; i += every) {
        text[i] = ',';
        seps.push_back(i);
      }
      for (size_t pos : {size_t{0}, size_t{3}, size - 1}) {
        size_t before = 0;  // the separators before pos
        while (before < seps.size() && seps[before] < pos)
          ++before;
        for (uint64_t want = 0; want <= seps.size() - before + 1; ++want) {
          SCOPED_TRACE("size " + std::to_string(size) + ", every " + std::to_string(every) +
                       ", from " + std::to_string(pos) + ", count " + std::to_string(want));
          uint64_t count = want;
          size_t got = after_separators(std::string_view(text.data(), size), pos, ',', &count);
          if (want == 0) {
            EXPECT_EQ(got, pos);
          } else if (before + want <= seps.size()) {
            EXPECT_EQ(got, seps[before + want - 1] + 1);
            EXPECT_EQ(count, 0u);
          } else {
            EXPECT_EQ(got, size);
            EXPECT_EQ(count, want - (seps.size() - before));
          }
        }
      }
    }
  }
}

// The pieces that a line in parts is taken with: where the text after white
// space starts (a tab or a space separator stops it, white space or not),
// where a part ends trimmed, and stretches of white space with their
// characters counted.
TEST(FieldRule, PiecesForALineInParts) {
  struct Skip {
    std::string text;
    size_t pos;
    char stop;
    size_t want;
  } skips[] = {
      {"  x", 0, 0, 2},
      {"\u3000\u00A0x", 0, 0, 5},
      {"a  b", 1, 0, 3},
      {"  \tx", 0, '\t', 2},
      {"\u3000 \u3000", 0, ' ', 3},
      {" \u2028", 0, 0, 4},
      {"x", 0, '\t', 0},
      {"", 0, 0, 0},
  };
  for (const Skip& s : skips) {
    SCOPED_TRACE(in_quotes(s.text) + " from " + std::to_string(s.pos));
    EXPECT_EQ(skip_white_space(s.text, s.pos, s.stop), s.want);
  }
  EXPECT_EQ(trimmed_end("ab \u3000\t"), 2u);
  EXPECT_EQ(trimmed_end(" \u2029 "), 0u);
  EXPECT_EQ(trimmed_end("a\u3000b"), 5u);

  struct Stretch {
    std::string text;
    size_t pos, begin, end, characters;
  } stretches[] = {
      {"a \u3000b", 0, 1, 5, 2}, {"a b", 0, 1, 2, 1},    {"ab", 0, 2, 2, 0},
      {"a b  c", 2, 3, 5, 2},    {"\t\t\t", 1, 1, 3, 2}, {"x\u200B\u200By", 0, 8, 8, 0},
  };
  for (const Stretch& s : stretches) {
    SCOPED_TRACE(in_quotes(s.text) + " from " + std::to_string(s.pos));
    WhiteSpaceStretch got = next_stretch(s.text, s.pos);
    EXPECT_EQ(got.begin, s.begin);
    EXPECT_EQ(got.end, s.end);
    EXPECT_EQ(got.characters, s.characters);
  }
  WhiteSpaceStretch run = next_run("a b\u3000c \u2003d", 0);  // the single ones are no run
  EXPECT_EQ(run.begin, 7u);
  EXPECT_EQ(run.end, 11u);
  EXPECT_EQ(next_run("a b c", 0).begin, 5u);
}

}  // namespace
