#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

using namespace brindlecast;

namespace {

struct Case {
  std::string bytes;
  bool at_end;
  size_t valid;        // what validate_utf8 returns
  const char* what;    // the problem, or nullptr
  unsigned char byte;  // the byte reported with the problem
};

void check(const Case& c) {
  SCOPED_TRACE(in_quotes(c.bytes) + " at_end=" + (c.at_end ? "true" : "false"));
  for (Kernel kernel : supported_kernels()) {
    SCOPED_TRACE(kernel_name(kernel));
    Utf8Problem problem;
    problem.what = "stale";  // must be cleared or replaced
    size_t valid = validate_utf8(c.bytes.data(), c.bytes.size(), c.at_end, &problem, kernel);
    EXPECT_EQ(valid, c.valid);
    if (c.what == nullptr) {
      if (valid < c.bytes.size()) {
        EXPECT_EQ(problem.what, nullptr) << problem.what;
      }
    } else {
      ASSERT_NE(problem.what, nullptr);
      EXPECT_STREQ(problem.what, c.what);
      EXPECT_EQ(problem.byte, c.byte);
      EXPECT_EQ(problem.offset, c.valid);  // the ill-formed sequence starts there
    }
  }
  if (c.at_end) {
    EXPECT_EQ(is_valid_utf8(c.bytes.data(), c.bytes.size()), c.valid == c.bytes.size());
  }
}

constexpr const char* kContinuation = "unexpected continuation byte";
constexpr const char* kOverlong = "overlong encoding";
constexpr const char* kCannotStart = "byte that cannot start a sequence";
constexpr const char* kSurrogate = "encoded surrogate";
constexpr const char* kAbove = "value above U+10FFFF";
constexpr const char* kCutAtEnd = "sequence cut short at end of file";
constexpr const char* kCutByByte = "sequence cut short by a byte that does not continue it";

TEST(Utf8, WellFormedSequencesOfOneToFourBytes) {
  const char* valid[] = {
      "",
      "A",
      "\x7F",
      "\xC2\x80",          // U+0080
      "\xC3\xA9",          // é
      "\xDF\xBF",          // U+07FF
      "\xE0\xA0\x80",      // U+0800
      "\xE2\x82\xAC",      // €
      "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
      "\xEE\x80\x80",      // U+E000, just above them
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000
      "\xF0\x9F\x94\x8D",  // 🔍
      "\xF4\x8F\xBF\xBF",  // U+10FFFF
      "a\xC3\xA9z\xE2\x82\xAC\xF0\x9F\x94\x8D.",
  };
  for (const char* v : valid) {
    std::string s(v);
    check({s, true, s.size(), nullptr, 0});
    check({s, false, s.size(), nullptr, 0});
  }
}

TEST(Utf8, EachIllFormedClassIsNamedAtItsFirstByte) {
  const Case cases[] = {
      {"\x80", true, 0, kContinuation, 0x80},
      {"ab\xBF", true, 2, kContinuation, 0xBF},
      {"\xC3\xA9\x80", true, 2, kContinuation, 0x80},  // one continuation too many
      {"\xC0\x80", true, 0, kOverlong, 0xC0},
      {"x\xC1\xBF", true, 1, kOverlong, 0xC1},
      {"\xE0\x80\x80", true, 0, kOverlong, 0xE0},
      {"\xE0\x9F\xBF", true, 0, kOverlong, 0xE0},
      {"\xF0\x80\x80\x80", true, 0, kOverlong, 0xF0},
      {"\xF0\x8F\xBF\xBF", true, 0, kOverlong, 0xF0},
      {"\xED\xA0\x80", true, 0, kSurrogate, 0xED},
      {"ok\xED\xBF\xBF", true, 2, kSurrogate, 0xED},
      {"\xF4\x90\x80\x80", true, 0, kAbove, 0xF4},
      {"\xF5\x80\x80\x80", true, 0, kCannotStart, 0xF5},
      {"\xF7", true, 0, kCannotStart, 0xF7},
      {"\xF8\x88\x80\x80\x80", true, 0, kCannotStart, 0xF8},
      {"\xFE", true, 0, kCannotStart, 0xFE},
      {"a\xFF", true, 1, kCannotStart, 0xFF},
      {"\xC3", true, 0, kCutAtEnd, 0xC3},
      {"ab\xE2\x82", true, 2, kCutAtEnd, 0xE2},
      {"\xF0\x9F\x94", true, 0, kCutAtEnd, 0xF0},
      {"\xC3"
       "A",
       true, 0, kCutByByte, 0xC3},
      {"\xE2\x82"
       "A",
       true, 0, kCutByByte, 0xE2},
      {"\xF0\x9F\x94\xC3\xA9", true, 0, kCutByByte, 0xF0},
      // Ill-formed however the data goes on: reported even when more may follow.
      {"\xE0\x80", false, 0, kOverlong, 0xE0},
      {"\xED\xA0", false, 0, kSurrogate, 0xED},
      {"\xF4\x90", false, 0, kAbove, 0xF4},
      {"\xC3"
       "A",
       false, 0, kCutByByte, 0xC3},
  };
  for (const Case& c : cases)
    check(c);
}

TEST(Utf8, SequenceCutByTheEndOfTheDataIsHeldBackUnlessAtEnd) {
  const Case cases[] = {
      {"\xC3", false, 0, nullptr, 0},       {"ab\xE2", false, 2, nullptr, 0},
      {"ab\xE2\x82", false, 2, nullptr, 0}, {"\xC3\xA9\xF0\x9F\x94", false, 2, nullptr, 0},
      {"\xF4\x8F", false, 0, nullptr, 0},  // may still become U+10FFFF
  };
  for (const Case& c : cases)
    check(c);
}

// Every lead byte with every second byte, completed with continuation
// bytes, against the table of well-formed byte sequences of the Unicode
// standard (lead byte, allowed range of the second byte, length).
TEST(Utf8, SecondByteRangesFollowTheStandardsTable) {
  struct Row {
    unsigned lead_first, lead_last, second_first, second_last;
    size_t length;
  } table[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  int wrong = 0;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    const Row* row = nullptr;
    for (const Row& r : table)
      if (lead >= r.lead_first && lead <= r.lead_last)
        row = &r;
    for (unsigned second = 0; second <= 0xFF; ++second) {
      std::string s{static_cast<char>(lead), static_cast<char>(second)};
      bool expected = row && second >= row->second_first && second <= row->second_last;
      if (row)
        s.append(row->length - 2, '\x80');
      if (is_valid_utf8(s.data(), s.size()) != expected && ++wrong < 10)
        ADD_FAILURE() << escaped(s) << " should be " << (expected ? "valid" : "invalid");
    }
  }
}

// The scan runs over ASCII in wide steps; the position of a problem must
// not depend on where it falls relative to them.
TEST(Utf8, ProblemPositionIsExactAfterAnyLengthOfAscii) {
  for (size_t n = 0; n < 80; ++n) {
    std::string ascii(n, 'a');
    check({ascii + "\xFF" + "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", true, n, kCannotStart, 0xFF});
    check({ascii + "\xC3\xA9" + ascii + "\x80", true, 2 * n + 2, kContinuation, 0x80});
    check({ascii + "\xE2\x82", false, n, nullptr, 0});
  }
}

// The vector kernels check 64 bytes at a time: over text of characters of
// every length, with one byte spoiled at each position in turn, each kernel
// gives what the byte-by-byte check gives.
TEST(Utf8, EveryKernelAgreesWithTheByteByByteCheck) {
  std::string text;
  while (text.size() < 300)
    text += "ab\u00E9c\u20AC\U0001F600d\u3000 e\u00A0\uFFFDfg";
  for (size_t pos = 0; pos < text.size(); ++pos) {
    for (char bad : {'\x80', '\xFF', '\xC0', '\xED', '\xF4', 'x'}) {
      std::string bytes = text;
      bytes[pos] = bad;
      Utf8Problem want;
      size_t want_valid = validate_utf8(bytes.data(), bytes.size(), true, &want, Kernel::kPortable);
      for (Kernel kernel : supported_kernels()) {
        SCOPED_TRACE(std::string(kernel_name(kernel)) + " at " + std::to_string(pos));
        Utf8Problem problem;
        ASSERT_EQ(validate_utf8(bytes.data(), bytes.size(), true, &problem, kernel), want_valid);
        if (want_valid < bytes.size()) {
          EXPECT_STREQ(problem.what, want.what);
          EXPECT_EQ(problem.byte, want.byte);
        }
      }
    }
  }
}

}  // namespace
