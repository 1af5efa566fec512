#include "convert/long_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "convert/field_rule.h"
#include "stored_values.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

// What the line gives, split whole: its value (trimmed, when not empty),
// and whether it draws the warning.
struct Outcome {
  std::vector<std::string> values;
  bool warns = false;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.warns ? "warns" : "no warning");
  for (const std::string& v : o.values)
    os << " \"" << escaped(v) << "\"";
  return os;
}

// What the field rule gives for the line held whole.
Outcome whole_line(std::string_view raw, Delimiter d, uint64_t index) {
  FieldOfLine field = field_of_line(raw, d, index);
  Outcome o;
  o.warns = field.verdict == LineVerdict::kTooFewFields;
  if (field.verdict == LineVerdict::kValue)
    o.values.emplace_back(field.value);
  return o;
}

// The line in parts that end at the given offsets, each part copied into
// memory of its own size (nothing after a part is read: the sanitizer build
// would see it).
Outcome in_parts(std::string_view raw, const std::vector<size_t>& cuts, Delimiter d,
                 uint64_t index) {
  ValueStore values;
  LongLine line = start_long_line(d, index);
  size_t from = 0;
  for (size_t cut : cuts) {
    std::vector<char> part(raw.begin() + from, raw.begin() + cut);
    take_long_line_part(line, std::string_view(part.data(), part.size()), values);
    from = cut;
  }
  Outcome o;
  o.warns = end_long_line(line, values);
  o.values = stored_values(values);
  return o;
}

// Offsets where characters start, the end included.
std::vector<size_t> character_ends(std::string_view s) {
  std::vector<size_t> ends;
  for (size_t i = 1; i <= s.size(); ++i)
    if (i == s.size() || !is_utf8_continuation(static_cast<unsigned char>(s[i])))
      ends.push_back(i);
  return ends;
}

// Every line, cut into one, two or three parts in every way that keeps
// characters whole, gives what it gives whole: separators, runs and
// multi-byte white space on both sides of every cut.
TEST(LongLine, InPartsAsWhole) {
  // clang-format off
  const std::string lines[] = {
      "a,b,c",       " a , b\u3000,c ", ",,x,",           "\u3000",
      "a\tb\t\tc",   "\ta\t \t b\t",    "\u2003a\t\u00A0b", "a b  c ",         "a  b",
      " a \u3000 b", "x\u3000\u3000y z", "p q  r\u2028\u2029s", "a\u0085 b  c\u00A0", "  \u3000  ",
      "\u00E9,\u20AC \u00A0", "w  \u3000x",
  };
  // clang-format on
  for (const std::string& raw : lines) {
    std::vector<size_t> ends = character_ends(raw);
    for (Delimiter d : {Delimiter::kComma, Delimiter::kTab, Delimiter::kSpace, Delimiter::kRuns}) {
      for (uint64_t index : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{3}, UINT64_MAX}) {
        Outcome want = whole_line(raw, d, index);
        for (size_t i = 0; i < ends.size(); ++i) {
          for (size_t j = i; j < ends.size(); ++j) {
            std::vector<size_t> cuts = {ends[i], ends[j]};
            if (i == j || raw.empty())
              cuts = {ends[i]};
            if (ends[j] != raw.size())
              cuts.push_back(raw.size());
            SCOPED_TRACE(in_quotes(raw) + ", delimiter " + std::to_string(static_cast<int>(d)) +
                         ", index " + std::to_string(index) + ", cuts at " +
                         std::to_string(ends[i]) + " and " + std::to_string(ends[j]));
            EXPECT_EQ(in_parts(raw, cuts, d, index), want);
          }
        }
      }
    }
  }
}

// A value longer than many parts (and than a chunk of the value store)
// comes out whole, trimmed at both ends, however much white space there is.
TEST(LongLine, ValueLongerThanItsParts) {
  std::string value;
  for (int i = 0; value.size() < (size_t{17} << 20); ++i)
    value += "word" + std::to_string(i) + (i % 7 == 0 ? "\u3000" : " ");
  value += "end";
  const std::string raw = "a,\u3000 " + value + " \u2003  ,c";
  ValueStore values;
  LongLine line = start_long_line(Delimiter::kComma, 1);
  const size_t part_size = 1000;
  std::string part;
  for (size_t from = 0; from < raw.size();) {
    size_t to = std::min(raw.size(), from + part_size);
    while (to < raw.size() && is_utf8_continuation(static_cast<unsigned char>(raw[to])))
      ++to;
    part.assign(raw, from, to - from);
    part.append(64, 'x');
    take_long_line_part(line, std::string_view(part.data(), to - from), values);
    from = to;
  }
  EXPECT_FALSE(end_long_line(line, values));
  std::vector<std::string> got = stored_values(values);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == value) << got[0].size() << " bytes instead of " << value.size();
}

}  // namespace
