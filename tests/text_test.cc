#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "test_util.h"

using namespace brindlecast;

namespace {

bool in_white_space_list(char32_t c) {
  return std::find(std::begin(kWhiteSpace), std::end(kWhiteSpace), c) != std::end(kWhiteSpace);
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

TEST(Text, WhiteSpaceIsExactlyTheTwentyNineCharacters) {
  ASSERT_EQ(std::size(kWhiteSpace), 29u);
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    if (is_white_space(c) != in_white_space_list(c)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c);
      ++wrong;
    }
  }
  for (unsigned b = 0; b < 0x80; ++b)
    EXPECT_EQ(is_ascii_white_space(static_cast<unsigned char>(b)), in_white_space_list(b)) << b;
}

// The byte-level helpers take short cuts on lead bytes and step back over
// continuation bytes; check them, and decode_at, on every character placed
// between two others.
TEST(Text, ByteLevelHelpersAgreeOnEveryCharacter) {
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    if (is_surrogate(c))
      continue;
    std::string ch = utf8(c);
    std::string text = "x" + ch + "y";
    size_t expected = in_white_space_list(c) ? ch.size() : 0;
    size_t len = 0;
    char32_t decoded = decode_at(text, 1, &len);
    std::string padded = ch + "a" + ch;
    bool ok = decoded == c && len == ch.size() && white_space_at(text, 1) == expected &&
              white_space_before(text, 1 + ch.size()) == expected &&
              trim(padded) == (expected ? "a" : padded);
    if (!ok) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c);
      ++wrong;
    }
  }
}

// The byte-level tests of the ends of a text (the fast path of trimming):
// each of the 29 white-space characters at the start and at the end, and
// characters that are not white space though their bytes come close: U+200B
// and U+FEFF, and the bytes 85 and A0 (those of U+0085 and U+00A0) as the
// end of another character.
TEST(Text, FastEndTestsKnowEveryWhiteSpaceCharacter) {
  for (char32_t c : kWhiteSpace) {
    SCOPED_TRACE("U+" + std::to_string(static_cast<uint32_t>(c)));
    std::string ch = utf8(c);
    EXPECT_TRUE(starts_with_white_space(ch + "a"));
    EXPECT_TRUE(ends_with_white_space("a" + ch));
    EXPECT_TRUE(starts_with_white_space(ch));
    EXPECT_TRUE(ends_with_white_space(ch));
    EXPECT_FALSE(starts_with_white_space("a" + ch));
    EXPECT_FALSE(ends_with_white_space(ch + "a"));
  }
  for (const char* not_white :
       {"\u200B", "\uFEFF", "\u0145" /* C5 85 */, "\u00E0" /* C3 A0 */, "\u0A85" /* E0 AA 85 */,
        "\u2085" /* E2 82 85 */, "\u30A0" /* E3 82 A0 */, "\U0001F085" /* F0 9F 82 85 */, "\u2080",
        "\u200C"}) {
    SCOPED_TRACE(in_quotes(not_white));
    std::string ch = not_white;
    EXPECT_FALSE(starts_with_white_space(ch + "a"));
    EXPECT_FALSE(ends_with_white_space("a" + ch));
    EXPECT_FALSE(starts_with_white_space(ch));
    EXPECT_FALSE(ends_with_white_space(ch));
  }
}

TEST(Text, WhiteSpaceAtTheEdgesOfTheText) {
  EXPECT_EQ(white_space_at("", 0), 0u);
  EXPECT_EQ(white_space_at("a ", 2), 0u);  // at the end
  EXPECT_EQ(white_space_before("", 0), 0u);
  EXPECT_EQ(white_space_before(" a", 0), 0u);
  EXPECT_EQ(white_space_before("\u3000", 3), 3u);  // the character is the whole text
  EXPECT_EQ(white_space_before("\U0001F50D", 4), 0u);
}

TEST(Text, TrimRemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {"a", "a"},
      {"   ", ""},
      {" \t\r\n", ""},
      {" a ", "a"},
      {"a \t b", "a \t b"},  // inside stays
      {"  a  b  ", "a  b"},
      {"\u3000\u00A0a\u2029\u0085", "a"},  // multi-byte white space
      {"\u2028\u3000", ""},
      {"a\r\n", "a"},
      {"\x1C\x1D\x1E\x1F"
       "a\v\f",
       "a"},
      {"\u200Ba\u200B", "\u200Ba\u200B"},        // zero-width space is no white space
      {"\uFEFFa ", "\uFEFFa"},                   // nor is the byte-order mark
      {"\u00E0", "\u00E0"},                      // C3 A0 ends in the second byte of NBSP
      {" \u0A85 ", "\u0A85"},                    // E0 AA 85 ends in the second byte of NEL
      {"\u2000\U0001F50D\u205F", "\U0001F50D"},  // four-byte character inside
      {"\U0001F50D", "\U0001F50D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.text));
    EXPECT_EQ(trim(c.text), c.trimmed);
  }
}

// The next white-space character, past printable ASCII (tested in blocks
// of 64 and 16 bytes, then byte by byte) and past non-ASCII text.
TEST(Text, NextWhiteSpaceFindsEveryKindAtEveryDistance) {
  const std::string words = std::string(70, 'x') + "\u00E0\U0001F50D";  // all three steps
  for (std::string space : {" ", "\t", "\n", "\x1F", "\u00A0", "\u3000", "\u0085"}) {
    for (size_t before = 0; before <= words.size(); ++before) {
      std::string text = words.substr(0, before);
      if (before < words.size() && (static_cast<unsigned char>(words[before]) & 0xC0) == 0x80)
        continue;  // not a character boundary
      text += space + "y";
      SCOPED_TRACE(in_quotes(text));
      size_t length = 0;
      EXPECT_EQ(next_white_space(text, 0, &length), before);
      EXPECT_EQ(length, space.size());
      EXPECT_EQ(skip_printable_ascii(text, 0), std::min(before, size_t{70}));
    }
  }
  size_t length = 7;
  EXPECT_EQ(next_white_space(words, 0, &length), words.size());
  EXPECT_EQ(length, 7u);  // untouched
}

// The step over a line end: CR LF is one, never past the end of the text.
TEST(Text, AfterLineEndStepsOverCrLfAsOne) {
  struct Case {
    std::string text;  // the text, then one byte of padding past its end
    size_t end, line_end, next;
  } cases[] = {
      {"a\nb", 3, 1, 2},    {"a\r\nb", 4, 1, 3}, {"a\rb", 3, 1, 2},
      {"a\r\r\n", 4, 1, 2}, {"a\n\n", 3, 1, 2},  {"a\r\n", 2, 1, 2},  // LF past the end
      {"a\r\n", 3, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.text));
    const char* p = c.text.data();
    EXPECT_EQ(after_line_end(p + c.line_end, p + c.end) - p, static_cast<ptrdiff_t>(c.next));
  }
}

}  // namespace
