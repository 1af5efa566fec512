/*
 * Checks the line reader by reading each fixture file through two paths and comparing both with
 * one expected list of lines. read_lines takes one line at a time through next_line; read_runs
 * takes runs from next_lines, rejoins the parts of long lines and splits the runs itself. Each
 * file is read with every block size from one byte to past its length, so each line end and each
 * multi-byte character falls across a block boundary in some read. Decode errors are caught into a
 * string, so a test checks both the lines handed out before the failure and the exact message.
 */
#include "convert/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "next_line.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

// A line as handed out, with whether a line end followed it; equality compares both, so a last
// line without an end differs from the same text with one.
struct Line {
  std::string text;
  bool had_line_end;
  bool operator==(const Line& o) const { return text == o.text && had_line_end == o.had_line_end; }
};

// Used by gtest in failure messages: the text escaped and quoted, with "+end" when a line end
// followed.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "\"" << escaped(l.text) << "\"" << (l.had_line_end ? "+end" : "");
}

// Reads `path` to its end (or to a decode error, stored in `error`),
// checking the line numbers on the way.
std::vector<Line> read_lines(const std::string& path, size_t block_size,
                             std::string* error = nullptr) {
  InputFile file(path);
  // The test varies block_size from one byte upward, so a CR LF pair or a multi-byte character can
  // be split between two reads.
  LineReader reader(file, block_size);
  LineByLine by_line(reader);
  std::vector<Line> lines;
  std::string_view text;
  bool had_line_end = false;
  try {
    while (next_line(by_line, &text, &had_line_end)) {
      lines.push_back({std::string(text), had_line_end});
      // line_number counts the lines handed out, so after the nth push it must equal n; after the
      // third line it is 3.
      EXPECT_EQ(by_line.line_number, lines.size());
    }
  } catch (const DecodeError& e) {
    // Without an out-parameter the error propagates and fails the test; with one, the lines read
    // before the failure are returned beside the message.
    if (error == nullptr)
      throw;
    *error = e.what();
  }
  return lines;
}

// The same through next_lines, with lines longer than `long_line` bytes in
// parts: each part is checked (not empty, whole characters, no line end)
// and joined to the rest of its line; the runs are split by the reader's
// rules.
std::vector<Line> read_runs(const std::string& path, size_t block_size, size_t long_line,
                            std::string* error = nullptr) {
  InputFile file(path);
  LineReader reader(file, block_size, long_line);
  std::vector<Line> lines;
  std::string start;  // of a line that comes in parts
  bool in_parts = false;
  std::string_view text;
  try {
    // lines.size() is passed as the count of lines already complete, as next_line passes its own
    // count, so a decode error names the line after them.
    while (next_lines(reader, &text, lines.size())) {
      const char* p = text.data();
      const char* end = p + text.size();
      // While the reader reports a long line in progress, text is one part of it: it must be
      // non-empty, hold no CR or LF, and be valid UTF-8 alone, so parts never cut a character.
      // Parts gather in start.
      if (reader.in_long_line()) {
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(find_line_end(p, end), end) << escaped(text);
        EXPECT_TRUE(is_valid_utf8(p, text.size())) << escaped(text);
        start += text;
        in_parts = true;
        continue;
      }
      // Otherwise text is a run of whole lines; the first one gets any gathered parts put in front
      // of it, which closes the long line.
      while (p < end) {
        const char* line_end = find_line_end(p, end);
        lines.push_back({start + std::string(p, line_end), line_end < end});
        start.clear();
        in_parts = false;
        // A line that reaches the run's end had no line end after it.
        if (line_end == end)
          break;
        p = line_end + 1;
        // A CR with an LF right after it in the same run is one line end; a lone CR ends the line
        // alone. Skipping both keeps "a\r\nb" from giving an extra empty line.
        if (*line_end == '\r' && p < end && *p == '\n')
          ++p;
      }
    }
    // Parts still pending when the reader stops belong to a last line with no run after them, so
    // it had no line end.
    if (in_parts)  // the last line, ended by the end of the file
      lines.push_back({start, false});
  } catch (const DecodeError& e) {
    if (error == nullptr)
      throw;
    *error = e.what();
  }
  return lines;
}

// Sizes above which next_lines hands a line out in parts.
const size_t kLongLineSizes[] = {1, 2, 3, 5};

// Every block size from one byte to beyond the file, so that every line end
// falls on a block boundary somewhere, plus the default.
std::vector<size_t> block_sizes(size_t file_size) {
  std::vector<size_t> sizes;
  // Sizes up to file_size + 2 include blocks larger than the whole file; for "a\nb" (3 bytes) that
  // is 1 through 5, then 1 MiB.
  for (size_t b = 1; b <= file_size + 2; ++b)
    sizes.push_back(b);
  sizes.push_back(size_t{1} << 20);
  return sizes;
}

TEST(LineReader, SplitsAtLfCrLfAndLoneCr) {
  const std::string long_line(100, 'x');
  // clang-format off
  struct Case {
    const char* name;
    std::string content;
    std::vector<Line> lines;
  } cases[] = {
      {"LF", "a\nb\n", {{"a", true}, {"b", true}}},
      {"CR LF", "a\r\nb\r\n", {{"a", true}, {"b", true}}},
      {"lone CR", "a\rb\r", {{"a", true}, {"b", true}}},
      {"mixed", "a\r\n\rb\n\nc\r\rd", {{"a", true}, {"", true}, {"b", true}, {"", true},
                                       {"c", true}, {"", true}, {"d", false}}},
      {"no final line end", "a\nb", {{"a", true}, {"b", false}}},
      {"single line without end", "abc", {{"abc", false}}},
      {"empty file", "", {}},
      {"only LF", "\n", {{"", true}}},
      {"only CR LF", "\r\n", {{"", true}}},
      {"CR then CR LF", "\r\r\n", {{"", true}, {"", true}}},
      {"LF then CR", "\n\r", {{"", true}, {"", true}}},
      {"CR at the very end", "a\r", {{"a", true}}},
      {"CR LF across blocks", "ab\r\ncd\r\nef", {{"ab", true}, {"cd", true}, {"ef", false}}},
      {"line longer than the block", long_line + "\n" + long_line + "y",
       {{long_line, true}, {long_line + "y", false}}},
      {"byte-order mark kept", "\xEF\xBB\xBFid\n", {{"\uFEFFid", true}}},
      {"other separators do not end lines",
       "a\vb\fc\x1C" "d\x1D" "e\x1E" "f\u0085g\u2028h\u2029i\n",
       {{"a\vb\fc\x1C" "d\x1D" "e\x1E" "f\u0085g\u2028h\u2029i", true}}},
      {"multi-byte characters across blocks", "\u00E9\u20AC\U0001F50D\n\U0001F50Dz",
       {{"\u00E9\u20AC\U0001F50D", true}, {"\U0001F50Dz", false}}},
      {"long lines of multi-byte characters, CR LF",
       "\u00E9\u3000\U0001F50D\u00E9\u3000\U0001F50D\r\n\u3000\u3000\u3000\r\n\r\n\u00E9\u00E9\u00E9\u00E9",
       {{"\u00E9\u3000\U0001F50D\u00E9\u3000\U0001F50D", true},
        {"\u3000\u3000\u3000", true},
        {"", true},
        {"\u00E9\u00E9\u00E9\u00E9", false}}},
  };
  // clang-format on
  TempDir dir;
  // Every case is written to the same path, replacing the one before.
  for (const Case& c : cases) {
    std::string path = dir / "in.txt";
    write_file(path, c.content);
    for (size_t block : block_sizes(c.content.size())) {
      SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(block));
      EXPECT_EQ(read_lines(path, block), c.lines);
      // With each threshold, down to 1, where almost every non-empty line comes in parts, the runs
      // path must give the same lines as next_line.
      for (size_t long_line : kLongLineSizes)
        EXPECT_EQ(read_runs(path, block, long_line), c.lines) << "long lines from " << long_line;
    }
  }
}

TEST(LineReader, DecodeErrorNamesItsLineAfterTheLinesBeforeIt) {
  const std::string kLegacy =
      "; the file is not UTF-8 but looks like a legacy 8-bit encoding (such as Windows-1252 or "
      "Latin-1): save it as UTF-8 and choose it again";
  // clang-format off
  struct Case {
    std::string content;
    std::vector<Line> lines_before;
    std::string error;
  } cases[] = {
      {"a\nb\n\xFF" "c\n", {{"a", true}, {"b", true}},
       "invalid UTF-8 in line 3 at byte offset 0 of the line, 4 of the file (byte 0xFF): byte that "
       "cannot start a sequence" + kLegacy},
      {"abc\xFF\n", {},
       "invalid UTF-8 in line 1 at byte offset 3 of the line, 3 of the file (byte 0xFF): byte that "
       "cannot start a sequence" + kLegacy},
      // A mark of UTF-32 fails after its two zeros, in blocks of any size.
      {std::string("\0\0\xFE\xFF\n", 5), {},
       "the file starts with a UTF-32 (big-endian) byte-order mark: it is not UTF-8; save it as "
       "UTF-8 and choose it again"},
      {"\xC0\x80", {}, "invalid UTF-8 in line 1 at byte offset 0 of the line, 0 of the file (byte 0xC0): overlong "
       "encoding" + kLegacy},
      {"a\nb\xE2\x82", {{"a", true}},
       "invalid UTF-8 in line 2 at byte offset 1 of the line, 3 of the file (byte 0xE2): sequence cut "
       "short at end of file"},
      {"ok\r\nx\xED\xA0\x80\n", {{"ok", true}},
       "invalid UTF-8 in line 2 at byte offset 1 of the line, 5 of the file (byte 0xED): encoded "
       "surrogate"},
      {"a\n\n\r\nbad\x80\nz\n", {{"a", true}, {"", true}, {"", true}},
       "invalid UTF-8 in line 4 at byte offset 3 of the line, 8 of the file (byte 0x80): unexpected "
       "continuation byte" + kLegacy},
      {"a\r\x80", {{"a", true}},
       "invalid UTF-8 in line 2 at byte offset 0 of the line, 2 of the file (byte 0x80): unexpected "
       "continuation byte" + kLegacy},
      {"a\n\xE2\x82" "A\n", {{"a", true}},
       "invalid UTF-8 in line 2 at byte offset 0 of the line, 2 of the file (byte 0xE2): sequence cut "
       "short by a byte that does not continue it" + kLegacy},
      {"a\n\xF4\x90\x80\x80\n", {{"a", true}},
       "invalid UTF-8 in line 2 at byte offset 0 of the line, 2 of the file (byte 0xF4): value above "
       "U+10FFFF"},
      {"a\r\nbcdefgh\u3000ijk\xE2\x82" "A\r\n", {{"a", true}},
       "invalid UTF-8 in line 2 at byte offset 13 of the line, 16 of the file (byte 0xE2): sequence "
       "cut short by a byte that does not continue it" + kLegacy},
      // A lead byte that ends the file is taken for a letter of a legacy
      // encoding, as a letter there is far likelier than a cut.
      {"a\nbcdefghijklmn\u00E9\xE9", {{"a", true}},
       "invalid UTF-8 in line 2 at byte offset 15 of the line, 17 of the file (byte 0xE9): sequence "
       "cut short at end of file" + kLegacy},
  };
  // clang-format on
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir / "in.txt";
    write_file(path, c.content);
    // The message must be the same for every block size, so its offsets count from the line and
    // the file, never from a block.
    for (size_t block : block_sizes(c.content.size())) {
      SCOPED_TRACE(in_quotes(c.content) + ", block size " + std::to_string(block));
      std::string error;
      EXPECT_EQ(read_lines(path, block, &error), c.lines_before);
      EXPECT_EQ(error, c.error);
      for (size_t long_line : kLongLineSizes) {
        SCOPED_TRACE("long lines from " + std::to_string(long_line));
        std::string error_in_parts;
        // The runs path must stop at the same line with the same message, including when the bad
        // byte lies inside a long line's parts.
        EXPECT_EQ(read_runs(path, block, long_line, &error_in_parts), c.lines_before);
        EXPECT_EQ(error_in_parts, c.error);
      }
    }
  }
}

TEST(LineReader, ManyLinesThroughSmallBlocks) {
  std::string content;
  std::vector<Line> expected;
  const char* ends[] = {"\n", "\r\n", "\r"};
  // Line i holds i % 37 copies of a letter, then é and i's digits, ended by LF, CR LF or lone CR
  // in turn; i = 2 gives "cc" + "é2" + "\r".
  for (int i = 0; i < 5000; ++i) {
    std::string text(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
    text += "\u00E9" + std::to_string(i);
    content += text + ends[i % 3];
    expected.push_back({text, true});
  }
  TempDir dir;
  write_file(dir / "in.txt", content);
  // Blocks of 7 and 64 bytes split many two-byte é characters and CR LF pairs across reads.
  for (size_t block : {size_t{7}, size_t{64}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE("block size " + std::to_string(block));
    EXPECT_EQ(read_lines(dir / "in.txt", block), expected);
  }
}

TEST(LineReader, MissingFileFailsToOpen) {
  TempDir dir;
  // The constructor itself throws, before any reader is made.
  EXPECT_THROW(InputFile(dir / "missing.txt"), std::system_error);
}

TEST(LineReader, FindLineEndFindsTheFirstCrOrLf) {
  // For each length under 40 and each position, the string has CR or LF at `at` and the other kind
  // right after, so find_line_end must stop at the first of the pair; at == len puts no end in and
  // expects the end pointer.
  for (size_t len = 0; len < 40; ++len) {
    for (size_t at = 0; at <= len; ++at) {
      for (char end : {'\n', '\r'}) {
        std::string s(len, 'x');
        if (at < len)
          s[at] = end;
        if (at + 1 < len)
          s[at + 1] = end == '\n' ? '\r' : '\n';
        EXPECT_EQ(find_line_end(s.data(), s.data() + s.size()) - s.data(),
                  static_cast<std::ptrdiff_t>(at))
            << escaped(s);
      }
    }
  }
}

}  // namespace
