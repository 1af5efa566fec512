#include "dialogue/column_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"
#include "unicode_data.h"

using namespace brindlecast;

namespace {

struct Accepted {
  std::string reply;
  uint64_t index;
  std::string number;  // the column number as it goes into the output name
};

void expect_accepted(const std::vector<Accepted>& cases) {
  for (const Accepted& c : cases) {
    SCOPED_TRACE(in_quotes(c.reply));
    std::optional<ColumnIndex> column = parse_column_reply(c.reply);
    ASSERT_TRUE(column.has_value());
    EXPECT_EQ(column->index, c.index);
    EXPECT_EQ(column->number, c.number);
  }
}

void expect_rejected(const std::vector<std::string>& replies) {
  for (const std::string& reply : replies) {
    SCOPED_TRACE(in_quotes(reply));
    EXPECT_FALSE(parse_column_reply(reply).has_value());
  }
}

TEST(ColumnReply, AcceptsPlainNumbersSignsZerosAndUnderscores) {
  expect_accepted({
      {"2", 1, "2"},
      {" 2 ", 1, "2"},
      {"2\t", 1, "2"},
      {"+2", 1, "2"},
      {"02", 1, "2"},
      {"\uFF12", 1, "2"},  // full-width two
      {"+\uFF12", 1, "2"},
      {"1_0", 9, "10"},
      {"1", 0, "1"},
      {"007", 6, "7"},
      {"0_1", 0, "1"},
      {"1_000_000", 999999, "1000000"},
      {"2\r", 1, "2"},  // a reply typed on a console that ends lines in CR LF
  });
}

TEST(ColumnReply, RejectsWhatIsNotAWholeNumberOfOneOrMore) {
  // clang-format off
  expect_rejected({
      "0", "+0", "-0", "000", "0_0",                // zero
      "-1", "-2", "-007", "-1_0",                   // below zero
      "-99999999999999999999999999999999999999",   // below zero, beyond 64 bits
      "", "   ", "\t\r",                            // nothing
      "1.0", "2a", "two", "0x2", "1e3", "2.",       // not whole decimal numbers
      "1 0", "1,0", "1\u00A00", "1\t0",              // separators inside
      "1__0", "_1", "1_", "_", "+_1", "-_1", "+",   // misplaced underscores, lone sign
      "-", "+-2", "--2", "++2", "2+", "2-", "+ 2",  // misplaced signs
      "\uFF0B2",                                    // a full-width plus is no sign
      "\u00B2", "\u2460", "\u216B", "\u00BD",       // superscript, circled, Roman, fraction
      "1\u066B0",                                   // Arabic decimal separator
      std::string("2\0", 2),                        // NUL is no white space
  });
  // clang-format on
}

TEST(ColumnReply, DigitsOfAnyScriptCount) {
  expect_accepted({
      {"\u0662", 1, "2"},                  // Arabic-Indic
      {"\u06F2", 1, "2"},                  // Extended Arabic-Indic
      {"\u0968", 1, "2"},                  // Devanagari
      {"\u0E52", 1, "2"},                  // Thai
      {"\u0661\u0662", 11, "12"},          // Arabic-Indic twelve
      {"\U0001E952", 1, "2"},              // Adlam, outside the Basic Multilingual Plane
      {"\U0001D7D0", 1, "2"},              // Mathematical bold two
      {"\U0001D7FF", 8, "9"},              // the last Mathematical digit
      {"1\u0662\u0E53", 122, "123"},       // Latin, Arabic-Indic and Thai in one number
      {"\u0967_\u0660", 9, "10"},          // Devanagari one, underscore, Arabic-Indic zero
      {"\u0E50\u0E50\U0001E953", 2, "3"},  // leading zeros of another script
  });
}

TEST(ColumnReply, NumbersBeyondSixtyFourBitsSaturateButKeepTheirDigits) {
  const uint64_t kMax = UINT64_MAX;
  expect_accepted({
      {"18446744073709551615", kMax - 1, "18446744073709551615"},  // UINT64_MAX itself
      {"18446744073709551616", kMax, "18446744073709551616"},
      {"18446744073709551617", kMax, "18446744073709551617"},  // would wrap round to 1
      {"184467440737095516150", kMax, "184467440737095516150"},
      {"1234567890123456789012345678901234567890", kMax,
       "1234567890123456789012345678901234567890"},
      {"000_1234567890123456789012345678901234567890", kMax,
       "1234567890123456789012345678901234567890"},
      {"+99999999999999999999", kMax, "99999999999999999999"},
  });
}

TEST(ColumnReply, EachWhiteSpaceCharacterIsTrimmed) {
  std::string all;
  for (char32_t c : kWhiteSpace)
    all += utf8(c);
  std::vector<Accepted> cases;
  for (char32_t c : kWhiteSpace) {
    cases.push_back({utf8(c) + "2" + utf8(c), 1, "2"});
    cases.push_back({utf8(c) + utf8(c) + "+3", 2, "3"});
  }
  cases.push_back({all + "4" + all, 3, "4"});
  expect_accepted(cases);

  // Inside the number (or between sign and digits) it is no longer trimming.
  std::vector<std::string> inside;
  for (char32_t c : kWhiteSpace) {
    inside.push_back(std::string("1").append(utf8(c)).append("0"));
    inside.push_back(std::string("+").append(utf8(c)).append("2"));
  }
  expect_rejected(inside);
}

TEST(ColumnReply, ZeroWidthSpaceAndByteOrderMarkAreNotWhiteSpace) {
  expect_rejected({"\u200B2", "2\u200B", "\u200B2\u200B", "\uFEFF2", "2\uFEFF", " \uFEFF2 "});
}

TEST(ColumnReply, RejectsIllFormedUtf8) {
  expect_rejected({
      "2\xFF",  // a byte that starts nothing
      "\x80"
      "2",             // stray continuation byte
      "2\xC3",         // cut short
      "\xC0\xB2",      // overlong "2": must not pass for a digit
      "\xE0\x80\xB2",  // overlong "2" in three bytes
      "\xED\xA0\x80"
      "2",            // encoded surrogate
      " 2 \xEF\xBC",  // full-width two cut short
  });
}

// The table of decimal digits is generated from UnicodeData.txt; check it
// against the local copy of that file when there is one of the same version.
TEST(ColumnReply, DigitTableMatchesUnicodeData) {
  if (!std::ifstream(kUnicodeDataPath))
    GTEST_SKIP() << kUnicodeDataPath << " is not installed";

  // A version number such as "15.0.0" that starts at `at` of `line`.
  auto version_at = [](const std::string& line, size_t at) {
    size_t end = line.find_first_not_of("0123456789.", at);
    std::string v = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!v.empty() && v.back() == '.')
      v.pop_back();
    return v;
  };
  std::string table_version;
  {
    std::ifstream inc(std::string(BRINDLECAST_SOURCE_DIR) + "/src/dialogue/unicode_digits.inc");
    ASSERT_TRUE(inc.good());
    const std::string kBefore = "Source: Unicode ";
    for (std::string line; table_version.empty() && std::getline(inc, line);) {
      if (size_t at = line.find(kBefore); at != std::string::npos)
        table_version = version_at(line, at + kBefore.size());
    }
  }
  std::string data_version;
  {
    std::ifstream readme("/usr/share/unicode/ReadMe.txt");
    const std::string kBefore = "for Version ";
    for (std::string line; data_version.empty() && std::getline(readme, line);) {
      size_t at = line.find(kBefore);
      if (at != std::string::npos && line.find("of the Unicode Standard") != std::string::npos)
        data_version = version_at(line, at + kBefore.size());
    }
  }
  ASSERT_FALSE(table_version.empty());
  if (data_version != table_version)
    GTEST_SKIP() << "the table is from Unicode " << table_version << ", the local data from "
                 << (data_version.empty() ? "an unknown version" : data_version)
                 << "; regenerate it with tools/gen_unicode_digits.py";

  std::map<char32_t, int> nd = read_decimal_digits();  // every Nd character and its value
  ASSERT_GT(nd.size(), 600u) << "too few decimal digits read from " << kUnicodeDataPath;

  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    auto it = nd.find(c);
    int expected = it == nd.end() ? -1 : it->second;
    int got = decimal_digit_value(c);
    if (got != expected) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << std::dec << ": table gives "
                    << got << ", UnicodeData.txt " << expected;
      ++wrong;
    }
  }
}

}  // namespace
