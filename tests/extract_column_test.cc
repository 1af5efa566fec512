#include "convert/extract_column.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "dialogue/column_reply.h"
#include "stored_values.h"
#include "test_util.h"

namespace {

ColumnIndex column(uint64_t number) {
  ColumnIndex c;
  c.index = number - 1;
  c.number = std::to_string(number);
  return c;
}

std::string warning(int line) {
  return "⚠️ Line " + std::to_string(line) + " has fewer columns than expected. Skipped.\n";
}

const std::string kNoData = "⚠️ No valid data found in selected column.\n";

struct Case {
  std::string name;
  std::string content;
  ColumnIndex column;
  std::string console;              // everything printed, byte for byte
  std::vector<std::string> values;  // empty: the step ends the cycle
};

// Sizes above which a line goes the way of long lines, in parts: the
// program's, and tiny ones that send nearly every line that way, in parts
// of every length.
const size_t kLongLineSizes[] = {kLongLine, 1, 2, 3, 4, 7};

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  std::string path = dir / "input.txt";
  write_file(path, c.content);
  for (size_t long_line : kLongLineSizes) {
    SCOPED_TRACE("long lines from " + std::to_string(long_line) + " bytes");
    std::ostringstream out;
    std::optional<ValueStore> values = extract_column(path, c.column, out, long_line);
    EXPECT_EQ(printed(out), c.console);
    if (c.values.empty()) {
      EXPECT_FALSE(values.has_value());
    } else {
      ASSERT_TRUE(values.has_value());
      EXPECT_EQ(stored_values(*values), c.values);
    }
  }
}

TEST(ExtractColumn, ValuesWarningsAndSkippedFields) {
  const Case cases[] = {
      {"empty line is counted", "a,b\n\nc\n", column(2), warning(3), {"b"}},
      {"empty and blank fields skipped silently", "a,,c\na, ,c\nx,y\n", column(2), "", {"y"}},
      {"empty first field", ",b\nc,d\n", column(1), "", {"c"}},
      {"leading comma", ",b\n", column(2), "", {"b"}},
      {"values trimmed", " a ,\u3000b\u00A0\n", column(2), "", {"b"}},
      {"comma wins, tabs stay inside", "a\tb,c\nx\ty,z\n", column(1), "", {"a\tb", "x\ty"}},
      {"quotes are ordinary characters", "\"a,b\",c\n\"d\",e\n", column(1), "",
       {"\"a", "\"d\""}},
      {"header line is data", "name,age\nann,31\n", column(1), "", {"name", "ann"}},
      {"byte-order mark stays in the first value", "\xEF\xBB\xBFid,x\n7,y\n", column(1), "",
       {"\uFEFFid", "7"}},
      {"duplicates stay", "x\nx\ny\nx\n", column(1), "", {"x", "x", "y", "x"}},
      {"single line without line end", "solo", column(1), "", {"solo"}},
      {"single spaces, CR LF", "a b\r\nc d\r\n", column(2), "", {"b", "d"}},
      {"single spaces, two in a row make an empty field", "a b c\ne  f\ng h\n", column(2), "",
       {"b", "h"}},
      {"trailing space chooses runs", "a b \nc d\nx  y\n", column(2),
       warning(1) + warning(2), {"y"}},
      {"runs keep single spaces inside fields", "x  y\np q  r\n", column(1), "", {"x", "p q"}},
      {"runs, second field", "x  y\np q  r\n", column(2), "", {"y", "r"}},
      {"tab at line start shifts the fields", "a\tb\n\tc\td\n", column(1), "", {"a", "c"}},
      {"trailing tabs trimmed away", "a\tb\na\t\t\n", column(2), warning(2), {"b"}},
      {"lone CR lines", "a,b\rc\rd,e\r", column(2), warning(2), {"b", "e"}},
      {"form feed is inside the line", "a,b\fc\nd,e\n", column(2), "", {"b\fc", "e"}},
      {"blank lines never warn", "a,b\n \t \n\r\n\u3000\nc\n", column(2), warning(5), {"b"}},
      {"only empty fields", "a,\nb,\n", column(2), kNoData, {}},
      {"empty file", "", column(1), kNoData, {}},
      {"only line ends", "\n\r\n\r", column(1), kNoData, {}},
  };
  for (const Case& c : cases)
    run(c);
}

// Trimming, through the fast path of the extraction: each white-space
// character (but the line ends) at both ends of the line and of the field is
// trimmed; characters that are not white space, though their bytes come
// close, stay.
TEST(ExtractColumn, EveryWhiteSpaceCharacterIsTrimmedAndNoOther) {
  for (char32_t c : kWhiteSpace) {
    if (c == '\n' || c == '\r')
      continue;
    std::string ws = utf8(c);
    run({"U+" + std::to_string(static_cast<uint32_t>(c)),
         ws + "x," + ws + "b" + ws + ",c" + ws + "\n" + ws + ws + "y" + ws + ws + ",d\n",
         column(2), "", {"b", "d"}});
    run({"U+" + std::to_string(static_cast<uint32_t>(c)) + ", first column",
         ws + "x," + ws + "b" + ws + ",c" + ws + "\n" + ws + ws + "y" + ws + ws + ",d\n",
         column(1), "", {"x", "y"}});
  }
  for (std::string ch : {"\u200B", "\uFEFF", "\u0145", "\u00E0", "\u0A85", "\u2085",
                         "\u30A0", "\U0001F085"}) {
    run({in_quotes(ch), "x," + ch + "b" + ch + ",c\n", column(2), "", {ch + "b" + ch}});
  }
}

TEST(ExtractColumn, HugeColumnWarnsForEveryNonBlankLine) {
  std::optional<ColumnIndex> huge = parse_column_reply("1234567890123456789012345678901234567890");
  ASSERT_TRUE(huge);
  ColumnIndex max = column(UINT64_MAX);
  const std::string content = "a b\n\n   \nc\n\td  e\n";
  const std::string console = warning(1) + warning(4) + warning(5) + kNoData;
  run({"beyond 64 bits", content, *huge, console, {}});
  run({"UINT64_MAX", content, max, console, {}});
  run({"comma", "a,b,c\n,,,,\n", column(1000000), warning(1) + warning(2) + kNoData, {}});
}

// Files of several megabytes, so that the reader's blocks end in every kind
// of place: inside a CR LF, after a lone CR, in a blank line. The first line
// shifts everything by a few bytes from one file to the next.
TEST(ExtractColumn, LinesAcrossReadBlocksOfALargeFile) {
  TempDir dir;
  for (std::string sep : {",", "\t", "  "}) {
    for (size_t shift = 0; shift < 3; ++shift) {
      SCOPED_TRACE(in_quotes(sep) + ", shift " + std::to_string(shift));
      std::string first = "p" + std::string(shift, 'q');
      std::string content = "h" + sep + first + "\r\n";
      std::vector<std::string> values = {first};
      std::string console;
      for (int i = 2; i <= 800000; ++i) {
        if (i % 50000 == 0) {
          content += "only\r\n";
          console += warning(i);
          continue;
        }
        std::string value;
        switch (i % 5) {
          case 0: content += "\r\n"; break;
          case 1: value = std::to_string(i % 10); content += "k" + sep + value + "\r\n"; break;
          case 2: content += "\r"; break;
          case 3: value = "y"; content += "x" + sep + value + "\n"; break;
          case 4: value = "\u20AC"; content += "\u00E9" + sep + value + "\r\n"; break;
        }
        if (!value.empty())
          values.push_back(value);
      }
      ASSERT_GT(content.size(), size_t{3} << 20);
      std::string path = dir / "big.txt";
      write_file(path, content);
      std::ostringstream out;
      std::optional<ValueStore> got = extract_column(path, column(2), out);
      EXPECT_EQ(printed(out), console);
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(stored_values(*got) == values)
          << value_count(*got) << " values instead of " << values.size();
    }
  }
}

// Lines of 64 bytes and more are split apart from the short ones: their
// field may lie in their first 64 bytes or beyond.
TEST(ExtractColumn, LongLines) {
  const std::string w(70, 'w');
  std::string lengths;  // lines of 62 to 66 bytes before the line end
  for (size_t n = 62; n <= 66; ++n)
    lengths += std::string(n - 2, 'y') + ",z\n";
  const Case cases[] = {
      {"field in the first 64 bytes", "a,b," + w + "\nc,d\n", column(2), "", {"b", "d"}},
      {"field beyond the first 64 bytes", w + "," + w + ",z\n", column(3), "", {"z"}},
      {"field from the first 64 bytes on past them", "a," + w + ",c\n", column(2), "", {w}},
      {"too few fields", w + "\n", column(2), warning(1) + kNoData, {}},
      {"around 64 bytes", lengths, column(2), "", {"z", "z", "z", "z", "z"}},
      {"CR LF", w + ",f\r\nonly\r\ng,h\r\n", column(2), warning(2), {"f", "h"}},
      {"last line without line end", "a,b\n" + w + ",e", column(2), "", {"b", "e"}},
      {"tab at the start of a long line", "a\tb\n\t" + w + "\tq\n", column(2), "", {"b", "q"}},
      {"runs", "a  b\n" + w + "  " + w + "  v\n", column(3), warning(1), {"v"}},
  };
  for (const Case& c : cases)
    run(c);
}

// The second pass gives the same whatever the size of the blocks it reads:
// lines, CR LF pairs and multi-byte characters across the ends of blocks
// are taken like any others.
TEST(ExtractColumn, SameResultWithAnyBlockSize) {
  const std::string w(70, 'w');
  const std::string contents[] = {
      "a,b,c\r\nd,,f\n\ng,h\ri,j,k\r\n" + w + ",x," + w + "\n\u00E9,\u3000\u20AC\u00A0,z",
      "p\tq\tr\r\n\tl\tm\n" + w + "\t" + w + "\tn\r\rs\tt",
      "a  b  c\r\nd e  f\n \u3000g  h\n" + w + "   " + w + "  q\r\nx\u2003\u2003y z",
  };
  TempDir dir;
  std::string path = dir / "input.txt";
  for (const std::string& content : contents) {
    write_file(path, content);
    for (Delimiter d : {Delimiter::kComma, Delimiter::kTab, Delimiter::kSpace, Delimiter::kRuns}) {
      for (uint64_t index : {0, 1, 2}) {
        std::ostringstream whole_out;
        ValueStore whole;
        collect_values(path, d, index, whole_out, whole);
        for (size_t block = 1; block <= 80; ++block) {
          for (size_t long_line : {kLongLine, block, size_t{1}}) {
            SCOPED_TRACE(in_quotes(content) + ", delimiter " +
                         std::to_string(static_cast<int>(d)) + ", index " +
                         std::to_string(index) + ", block " + std::to_string(block) +
                         ", long lines from " + std::to_string(long_line));
            std::ostringstream out;
            ValueStore values;
            collect_values(path, d, index, out, values, block, long_line);
            EXPECT_EQ(out.str(), whole_out.str());
            EXPECT_EQ(stored_values(values), stored_values(whole));
          }
        }
      }
    }
  }
}

TEST(ExtractColumn, MissingFileFailsTheFirstPass) {
  TempDir dir;
  std::ostringstream out;
  EXPECT_FALSE(extract_column(dir / "missing.txt", column(1), out));
  const std::string prefix = "❌ Failed to read file: ";
  std::string text = printed(out);
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  EXPECT_NE(text.find(dir / "missing.txt"), std::string::npos) << text;
  const std::string not_found = system_text(ENOENT, 2 /* ERROR_FILE_NOT_FOUND */);
  EXPECT_NE(text.find(not_found), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one message only: " << text;
}

TEST(ExtractColumn, FolderFailsTheFirstPass) {
  TempDir dir;
  std::ostringstream out;
  EXPECT_FALSE(extract_column(dir.path, column(1), out));
  EXPECT_EQ(printed(out).rfind("❌ Failed to read file: ", 0), 0u) << printed(out);
  EXPECT_EQ(printed(out).find('\n'), printed(out).size() - 1) << printed(out);
}

// A decoding failure is reported by the pass that meets it, with the line
// it is in; warnings printed before it stand, and nothing follows it.
TEST(ExtractColumn, IllFormedUtf8EndsTheStepWithThePassMessage) {
  struct Failure {
    const char* name;
    std::string content;
    std::string before;  // what precedes the failure message
    std::string prefix;
    std::string line;    // the line the description must name
  } cases[] = {
      {"in the first line", "a,\xFF\nb,c\n", "", "❌ Failed to read file: ", "line 1 "},
      {"after the first line", "a,b\nc\n\xFF,d\ne,f\n", warning(2),
       "❌ Error reading input file: ", "line 3 "},
      {"cut short at the end", "a,b\nc\nd,e\xE2\x82", warning(2),
       "❌ Error reading input file: ", "line 3 "},
  };
  for (const Failure& c : cases) {
    TempDir dir;
    std::string path = dir / "input.txt";
    write_file(path, c.content);
    for (size_t long_line : kLongLineSizes) {
      SCOPED_TRACE(std::string(c.name) + ", long lines from " + std::to_string(long_line));
      std::ostringstream out;
      EXPECT_FALSE(extract_column(path, column(2), out, long_line));
      std::string text = printed(out);
      ASSERT_EQ(text.rfind(c.before + c.prefix, 0), 0u) << text;
      std::string message = text.substr(c.before.size());
      EXPECT_NE(message.find(c.line), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), message.size() - 1) << "nothing after the message: " << text;
    }
  }
}

TEST(ExtractColumn, SampleIsTheFirstLineWithOneLf) {
  struct Case {
    std::string content, sample;
  } cases[] = {
      {"", ""},
      {"a b", "a b"},
      {"a b\nc", "a b\n"},
      {"a b\r\nc", "a b\n"},
      {"a b\rc", "a b\n"},
      {"\r\n", "\n"},
      {" \n", " \n"},
      {"\xEF\xBB\xBFx\n", "\uFEFFx\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.content));
    write_file(dir / "in.txt", c.content);
    EXPECT_EQ(read_sample(dir / "in.txt"), c.sample);
  }
}

}  // namespace
