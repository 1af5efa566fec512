#include "convert/extract_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/line_end.h"
#include "dialogue/column_reply.h"
#include "dialogue/file_steps.h"
#include "read_sample.h"
#include "stored_values.h"
#include "test_util.h"

using namespace brindlecast;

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

std::string many_warnings(int first, int last) {
  std::string text;
  for (int line = first; line <= last; ++line)
    text += warning(line);
  return text;
}

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i)
    all += text;
  return all;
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
    std::optional<ValueStore> values = extract_column(path, c.column, out, nullptr, long_line);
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
      {"quotes are ordinary characters", "\"a,b\",c\n\"d\",e\n", column(1), "", {"\"a", "\"d\""}},
      {"header line is data", "name,age\nann,31\n", column(1), "", {"name", "ann"}},
      {"byte-order mark stays in the first value",
       "\xEF\xBB\xBFid,x\n7,y\n",
       column(1),
       "",
       {"\uFEFFid", "7"}},
      {"duplicates stay", "x\nx\ny\nx\n", column(1), "", {"x", "x", "y", "x"}},
      {"single line without line end", "solo", column(1), "", {"solo"}},
      {"single spaces, CR LF", "a b\r\nc d\r\n", column(2), "", {"b", "d"}},
      {"single spaces, two in a row make an empty field",
       "a b c\ne  f\ng h\n",
       column(2),
       "",
       {"b", "h"}},
      {"trailing space chooses runs",
       "a b \nc d\nx  y\n",
       column(2),
       warning(1) + warning(2),
       {"y"}},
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
         column(2),
         "",
         {"b", "d"}});
    run({"U+" + std::to_string(static_cast<uint32_t>(c)) + ", first column",
         ws + "x," + ws + "b" + ws + ",c" + ws + "\n" + ws + ws + "y" + ws + ws + ",d\n",
         column(1),
         "",
         {"x", "y"}});
  }
  for (std::string ch :
       {"\u200B", "\uFEFF", "\u0145", "\u00E0", "\u0A85", "\u2085", "\u30A0", "\U0001F085"}) {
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

// Warnings come line after line, or with gaps of every size up to past
// ten, across the places where a line number gains a digit.
TEST(ExtractColumn, WarningsNameTheirLinesAcrossGapsAndCarries) {
  std::vector<int> short_lines;  // line 1 has the comma that chooses the separator
  for (int line = 2; line <= 12; ++line)
    short_lines.push_back(line);
  for (int line : {18, 21, 95, 104, 105, 107, 117, 990, 999, 1000, 1009, 1018, 1099, 1100})
    short_lines.push_back(line);
  for (int line = 9990; line <= 10010; line += 3)
    short_lines.push_back(line);
  std::string content, console;
  std::vector<std::string> values;
  size_t next = 0;
  for (int line = 1; line <= 10020; ++line) {
    if (next < short_lines.size() && short_lines[next] == line) {
      content += "x\n";
      console += warning(line);
      ++next;
    } else {
      content += "a,b\n";
      values.push_back("b");
    }
  }
  run({"gaps", content, column(2), console, values});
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
        // clang-format off
        switch (i % 5) {
          case 0: content += "\r\n"; break;
          case 1: value = std::to_string(i % 10); content += "k" + sep + value + "\r\n"; break;
          case 2: content += "\r"; break;
          case 3: value = "y"; content += "x" + sep + value + "\n"; break;
          case 4: value = "\u20AC"; content += "\u00E9" + sep + value + "\r\n"; break;
        }
        // clang-format on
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

// The second pass gives the same whatever the size of the blocks it reads
// and whatever vector instruction set scans them: lines, CR LF pairs and
// multi-byte characters across the ends of blocks are taken like any
// others.
TEST(ExtractColumn, SameResultWithAnyBlockSize) {
  const std::string w(70, 'w');
  // clang-format off
  const std::string contents[] = {
      "a,b,c\r\nd,,f\n\ng,h\ri,j,k\r\n" + w + ",x," + w + "\n\u00E9,\u3000\u20AC\u00A0,z",
      "p\tq\tr\r\n\tl\tm\n" + w + "\t" + w + "\tn\r\rs\tt",
      "a  b  c\r\nd e  f\n \u3000g  h\n" + w + "   " + w + "  q\r\nx\u2003\u2003y z",
  };
  // clang-format on
  TempDir dir;
  std::string path = dir / "input.txt";
  for (const std::string& content : contents) {
    write_file(path, content);
    for (Delimiter d : {Delimiter::kComma, Delimiter::kTab, Delimiter::kSpace, Delimiter::kRuns}) {
      for (uint64_t index : {0, 1, 2}) {
        std::ostringstream whole_out;
        Progress progress;  // never shown: the stream is no terminal
        ValueStore whole;
        InputFile whole_file(path);
        collect_values(whole_file, d, index, report_on(whole_out, progress), whole, kLongLine,
                       kLongLine, Kernel::kPortable);
        for (size_t block = 1; block <= 80; ++block) {
          for (size_t long_line : {kLongLine, block, size_t{1}}) {
            // Lines split in parts are not scanned by the kernels.
            std::vector<Kernel> kernels = {best_kernel()};
            if (long_line == kLongLine)
              kernels = supported_kernels();
            for (Kernel kernel : kernels) {
              SCOPED_TRACE(
                  in_quotes(content) + ", delimiter " + std::to_string(static_cast<int>(d)) +
                  ", index " + std::to_string(index) + ", block " + std::to_string(block) +
                  ", long lines from " + std::to_string(long_line) + ", " + kernel_name(kernel));
              std::ostringstream out;
              Progress progress;  // never shown: the stream is no terminal
              ValueStore values;
              InputFile file(path);
              collect_values(file, d, index, report_on(out, progress), values, block, long_line,
                             kernel);
              EXPECT_EQ(out.str(), whole_out.str());
              EXPECT_EQ(stored_values(values), stored_values(whole));
            }
          }
        }
      }
    }
  }
}

// Lines split at runs of white space are split from the masks of the 64
// bytes from their start: lines of every length from 3 to 80 bytes, so
// that their starts, their runs (of two to four spaces and tabs) and their
// ends fall at every place of a block, and every eighth line needs the
// way of non-ASCII text or of trimming. Each line carries its expected
// fields in its own text.
TEST(ExtractColumn, RunsSplitAtEveryPlaceOfABlock) {
  const std::string runs[] = {"  ", " \t ", "\t\t\t\t"};
  std::string content = "a  b  c\n";
  std::vector<std::string> column2 = {"b"}, column3 = {"c"};
  std::string warnings3;
  int line = 1;
  for (int round = 0; round < 3; ++round) {
    for (size_t length = 1; length <= 70; ++length) {
      ++line;
      std::string first(length, 'a');
      std::string second = length % 2 ? "b b" : "bb";  // one space stays inside
      const std::string& run = runs[(length + round) % 3];
      std::string text = first + run + second;
      if (length % 5 != 0) {  // else only two fields
        text += runs[round] + "c";
        column3.push_back("c");
      } else {
        warnings3 += warning(line);
      }
      if (length % 8 == 0)
        text = "\u3000" + text + (length % 16 ? "\u00A0" : " ");
      content += text + (length % 3 == 0 ? "\r\n" : "\n");
      column2.push_back(second);
    }
  }
  TempDir dir;
  std::string path = dir / "input.txt";
  write_file(path, content);
  for (Kernel kernel : supported_kernels()) {
    SCOPED_TRACE(kernel_name(kernel));
    std::ostringstream out2, out3;
    Progress progress;  // never shown: the stream is no terminal
    ValueStore values2, values3;
    InputFile file(path);
    collect_values(file, Delimiter::kRuns, 1, report_on(out2, progress), values2, kLongLine,
                   kLongLine, kernel);
    collect_values(file, Delimiter::kRuns, 2, report_on(out3, progress), values3, kLongLine,
                   kLongLine, kernel);
    EXPECT_EQ(printed(out2), "");
    EXPECT_EQ(stored_values(values2), column2);
    EXPECT_EQ(printed(out3), warnings3);
    EXPECT_EQ(stored_values(values3), column3);
  }
}

// What collect_values prints, keeps and fails with.
struct Collected {
  std::string out;
  std::vector<std::string> values;
  std::string error;
  bool operator==(const Collected&) const = default;
};

Collected collect(const std::string& path, Delimiter d, uint64_t index, size_t block,
                  size_t long_line) {
  Collected c;
  std::ostringstream out;
  Progress progress;  // never shown: the stream is no terminal
  ValueStore values;
  try {
    InputFile file(path);
    collect_values(file, d, index, report_on(out, progress), values, block, long_line);
    c.values = stored_values(values);
  } catch (const std::exception& e) {
    c.error = e.what();
  }
  c.out = out.str();
  return c;
}

// Lines split in parts as they come give what the same lines split whole
// give, wherever the parts end: separators, runs, multi-byte white space
// and CR LF pairs across the ends of parts, fields longer than a part, the
// last line without a line end, ill-formed UTF-8 inside a long line.
TEST(ExtractColumn, LinesInPartsGiveWhatWholeLinesGive) {
  const std::string w(40, 'w');
  // clang-format off
  const std::string contents[] = {
      ",a , \u3000b\u3000 ,c\r\n" + w + ", " + w + "\u2003 ,e\n,,\n \u0085 \n\u00E9\u00A0x,\u20AC y\u3000",
      "\u3000a\tb\u00A0\t\u2003c\u3000\r\n\t\t\n a \t \t b\t\n" + w + "\t" + w + "\tz\n\ta\t \u3000",
      "a b  c\r\nd \u3000 e\n \u2003\n" + w + " " + w + " q \r\nx\u00A0 y \u2003",
      "x\u3000\u3000y\u2003z  w\n\u00A0\u00A0lead  a b\u3000 c \u0085\np q\u2003\n  \u3000 \n" + w +
          "  " + w + "\u2028\u2029" + w + "\r\nm  n  ",
      "a\n" + w + "\u3000,b\xE2\x82" "x,y\n",
      "p,q\r\n" + w + "," + w + "\xC0\x80",
  };
  // clang-format on
  TempDir dir;
  std::string path = dir / "input.txt";
  for (const std::string& content : contents) {
    write_file(path, content);
    for (Delimiter d : {Delimiter::kComma, Delimiter::kTab, Delimiter::kSpace, Delimiter::kRuns}) {
      for (uint64_t index : {0, 1, 2, 3, 4}) {
        Collected whole = collect(path, d, index, kLongLine, kLongLine);
        for (size_t block : {size_t{1}, size_t{3}, size_t{64}}) {
          for (size_t long_line = 1; long_line <= 9; ++long_line) {
            SCOPED_TRACE(in_quotes(content) + ", delimiter " + std::to_string(static_cast<int>(d)) +
                         ", index " + std::to_string(index) + ", block " + std::to_string(block) +
                         ", long lines from " + std::to_string(long_line));
            EXPECT_EQ(collect(path, d, index, block, long_line), whole);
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
    std::string line;  // the line the description must name
  } cases[] = {
      {"in the first line", "a,\xFF\nb,c\n", "", "❌ Failed to read file: ", "line 1 "},
      {"after the first line", "a,b\nc\n\xFF,d\ne,f\n", warning(2),
       "❌ Error reading input file: ", "line 3 "},
      {"cut short at the end", "a,b\nc\nd,e\xE2\x82", warning(2),
       "❌ Error reading input file: ", "line 3 "},
      // More warnings than are gathered before they are handed on at once.
      {"after many warnings", "a,b\n" + repeat("x\n", 20000) + "\xFF,d\n", many_warnings(2, 20001),
       "❌ Error reading input file: ", "line 20002 "},
  };
  for (const Failure& c : cases) {
    TempDir dir;
    std::string path = dir / "input.txt";
    write_file(path, c.content);
    for (size_t long_line : kLongLineSizes) {
      SCOPED_TRACE(std::string(c.name) + ", long lines from " + std::to_string(long_line));
      std::ostringstream out;
      EXPECT_FALSE(extract_column(path, column(2), out, nullptr, long_line));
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

// The first pass, seeing the first line in parts, chooses what the whole
// sample chooses, and fails where reading the sample fails, with the same
// description: ill-formed UTF-8 anywhere in the first line, even after a
// comma, fails it; after the first line end, it does not.
TEST(ExtractColumn, FirstPassChoosesFromPartsAsFromTheWholeLine) {
  const std::string w(40, 'w');
  // clang-format off
  const std::string contents[] = {
      "", "\n", "\r\n", " ", " \n", "  ", "a b", "a b\n", "a b \n", "a b \r\n", "a b \r",
      "a b ", "a b\u3000\n", "a\u3000\u3000b", "a\u3000 b\n", "a \u2003b", "\u2003\n",
      "\u0085\u00A0", "a,b\tc", "a\tb  c", "a\tb,c", w + " " + w + " " + w + "\n",
      w + " " + w + "  " + w, w + "\t" + w + ",\n", w + " " + w + "\u3000\r\n",
      "a b\xFF\n", "a,b" + w + "\xFF\n", "a b\nc\xFF", "a,b\xE2\x82", "a b\r\xFF", "\xFF",
  };
  // clang-format on
  TempDir dir;
  std::string path = dir / "in.txt";
  for (const std::string& content : contents) {
    write_file(path, content);
    std::string want;
    try {
      want = std::to_string(static_cast<int>(choose_delimiter(read_sample(path))));
    } catch (const std::exception& e) {
      want = e.what();
    }
    for (size_t long_line : {kLongLine, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{8}}) {
      SCOPED_TRACE(in_quotes(content) + ", long lines from " + std::to_string(long_line));
      std::string got;
      try {
        InputFile file(path);
        got = std::to_string(static_cast<int>(read_delimiter(file, long_line)));
      } catch (const std::exception& e) {
        got = e.what();
      }
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace

// The passes print nothing: they tell their caller what happens through the
// one report callable, in order, and fail by throwing with the cause. The
// warnings found before a failure are handed on before it leaves the pass.
TEST(ExtractColumn, PassesTellTheirReportAndThrowTheCause) {
  struct Told {
    std::string events;    // "start <step> <total>", "warnings", "end", in order
    std::string warnings;  // all warning text, concatenated
  };
  struct Pass {
    const char* name;
    std::string content;
    std::string events;  // expected, including "throw" where it fails
    std::string warnings;
    std::string cause;  // found in what() when it fails
  } cases[] = {
      {"warnings and values", "a,b\nc\nd,e\n",
       "start Choosing the separator 10;end;start Reading the column 10;warnings;end;", warning(2),
       ""},
      {"failure after warnings", "a,b\nc\n\xFF,d\n",
       "start Choosing the separator 10;end;start Reading the column 10;warnings;throw;",
       warning(2), "line 3 "},
      {"failure in the first line", "a,\xFF\nb,c\n", "start Choosing the separator 8;throw;", "",
       "line 1 "},
  };
  for (const Pass& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir / "input.txt";
    write_file(path, c.content);
    Folder folder(path);
    Told told;
    Report report = [&](const Happening& h) {
      switch (h.kind) {
        case Happening::Kind::kWarnings:
          told.events += "warnings;";
          told.warnings += std::string(h.text);
          break;
        case Happening::Kind::kStepStarted:
          ASSERT_NE(h.follow, nullptr);
          told.events += std::string("start ") + h.step + " " + std::to_string(h.total) + ";";
          break;
        case Happening::Kind::kBytesDone:  // not asked for
          told.events += "done;";
          break;
        case Happening::Kind::kStepEnded:
          told.events += "end;";
          break;
      }
    };
    std::string cause;
    try {
      std::optional<InputFile> file;
      Delimiter d = read_first_pass(folder, path, file, report);
      ValueStore values = read_second_pass(*file, d, column(2), path, report);
      EXPECT_EQ(stored_values(values), std::vector<std::string>({"b", "e"}));
    } catch (const std::exception& e) {
      told.events += "throw;";
      cause = e.what();
    }
    EXPECT_EQ(told.events, c.events);
    std::string native;  // the batches carry the platform's line ends
    for (char ch : c.warnings)
      native += ch == '\n' ? std::string(kLineEnd) : std::string(1, ch);
    EXPECT_EQ(told.warnings, native);
    EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;  // "" when it succeeds
  }
}

// A report that asks to follow the pass is told the bytes read after every
// block, in order, up to the whole file; one that does not ask is never told
// (the table above).
TEST(ExtractColumn, FollowedPassIsToldTheBytesReadAfterEveryBlock) {
  TempDir dir;
  std::string path = dir / "input.txt";
  write_file(path, "a,b\nc,d\ne,f\n");
  std::vector<uint64_t> done;
  Report report = [&](const Happening& h) {
    if (h.kind == Happening::Kind::kStepStarted)
      *h.follow = true;
    if (h.kind == Happening::Kind::kBytesDone)
      done.push_back(h.done);
  };
  InputFile file(path);
  ValueStore values;
  collect_values(file, Delimiter::kComma, 1, report, values, 5, kLongLine);
  ASSERT_GE(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.front(), 5u);
  EXPECT_EQ(done.back(), 12u);
  EXPECT_EQ(stored_values(values), std::vector<std::string>({"b", "d", "f"}));
}
