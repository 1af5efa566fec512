/*
 * Drives the interactive loop through in-memory streams: run_cycle for one prompt-and-convert
 * round, and process_file for repeated rounds until the input runs out. The file chooser is
 * injected as a callable, so the tests count how often it is asked and decide what it answers, and
 * real input files are made in a TempDir. The tests pin the exact printed text of each outcome and
 * the CSV bytes written. They also pin how end of input and toolkit failures leave process_file
 * wrapped in FailureContext layers, and that the prompt is flushed before the reply is read.
 */
#include "dialogue/process_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "app/failure_report.h"
#include "dialogue/file_chooser.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace brindlecast;

namespace {

// Printed at the start of every cycle, before the prompt.
const std::string kBanner = "🔍 Brindlecast 250723.dist\n~ AI-generated code using Wrenhelm ~\n";
const std::string kPrompt = "Enter the column number to extract (e.g. 1 for first column): ";
// Printed when the reply is not a whole number of at least 1; the cycle then ends without asking
// for a file.
const std::string kInvalid = "⚠️ Invalid column number.\n";
const std::string kNoFile = "⚠️ No file selected.\n";

// A file chooser that counts its calls and answers `path`.
struct Chooser {
  std::string path;
  int calls = 0;
  ChooseFile callable() {
    // The callable captures this, so the Chooser must outlive every call of it. An empty path
    // stands for a cancelled dialog.
    return [this] {
      ++calls;
      return path;
    };
  }
};

TEST(ProcessFile, InvalidReplyEndsTheCycleWithoutTheChooser) {
  // A zero, a word, an empty line, a decimal and a negative number are each rejected before any
  // file is chosen.
  const char* replies[] = {"0\n", "abc\n", "\n", "1.0\n", "-3\n"};
  for (const char* reply : replies) {
    SCOPED_TRACE(escaped(reply));
    std::istringstream in(reply);
    std::ostringstream out;
    Chooser chooser{"never used"};
    run_cycle(in, out, chooser.callable());
    EXPECT_EQ(printed(out), kBanner + kPrompt + kInvalid);
    EXPECT_EQ(chooser.calls, 0);
  }
}

TEST(ProcessFile, CancelledChooserEndsTheCycle) {
  // Spaces and a CR LF line end around the number are accepted. The chooser's empty answer then
  // ends the cycle with the no-file message.
  std::istringstream in(" 2 \r\n");
  std::ostringstream out;
  Chooser chooser{""};
  run_cycle(in, out, chooser.callable());
  EXPECT_EQ(printed(out), kBanner + kPrompt + kNoFile);
  EXPECT_EQ(chooser.calls, 1);
}

TEST(ProcessFile, WholeCycleWritesTheCsvAndItsReport) {
  TempDir dir;
  write_file(dir / "data.txt", "id,name\n1,ann\n2\n3,\"x,y\"\n");
  std::istringstream in("2\n");
  std::ostringstream out;
  Chooser chooser{dir / "data.txt"};
  run_cycle(in, out, chooser.callable());
  EXPECT_EQ(printed(out), kBanner + kPrompt +
                              "⚠️ Line 3 has fewer columns than expected. Skipped.\n"
                              "📁 Output FIle: " +
                              (dir / "data_Col2.csv") +
                              "\n"
                              "📊 3rows × 1columns\n\n"
                              "🔁 Ready for another file...\n\n");
  // The file is read back in binary, so the CR LF row ends are the bytes actually written.
  EXPECT_EQ(read_file(dir / "data_Col2.csv"), "name\r\nann\r\n\"\"\"x\"\r\n");
}

TEST(ProcessFile, ExtractionFailureEndsTheCycleWithItsMessage) {
  TempDir dir;
  write_file(dir / "empty.txt", "");
  std::istringstream in("1\n");
  std::ostringstream out;
  Chooser chooser{dir / "empty.txt"};
  run_cycle(in, out, chooser.callable());
  EXPECT_EQ(printed(out), kBanner + kPrompt + "⚠️ No valid data found in selected column.\n");
  // An empty input yields no value, and no output file is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "empty_Col1.csv"));
}

TEST(ProcessFile, AnOutputNameTooLongEndsTheCycleBeforeTheInputIsRead) {
  // The input's name fits; with "_Col2.csv" the CSV's would not. The short
  // second line would draw a warning if the file were read.
  TempDir dir;
  // The input name is 254 characters; with "_Col2.csv" in place of ".txt", the output name is 259.
  const std::string input = dir / (std::string(250, 'n') + ".txt");
  write_file(input, "a,b\nshort\n");
  std::istringstream in("2\n");
  std::ostringstream out;
  Chooser chooser{input};
  run_cycle(in, out, chooser.callable());
#ifdef _WIN32
  // The expected message quotes the system's own text for a name that is too long, so it matches
  // each platform's wording. The absence of a short-line warning shows that the input was never
  // read.
  const std::string too_long = windows_category().message(ERROR_FILENAME_EXCED_RANGE);
#else
  const std::string too_long = std::generic_category().message(ENAMETOOLONG);
#endif
  EXPECT_EQ(printed(out), kBanner + kPrompt + "❌ Failed to write CSV file: cannot create " +
                              (dir / (std::string(250, 'n') + "_Col2.csv")) + ": " + too_long +
                              "\n");
}

// The failure that ends process_file, with the report it leads to.
std::string run_until_failure(std::istream& in, std::ostream& out, const StartToolkit& start) {
  // process_file ends only by throwing, and the failure becomes the report that describe_failure
  // builds. A normal return yields a marker that no expected report matches.
  try {
    process_file(in, out, start);
  } catch (...) {
    return describe_failure(std::current_exception());
  }
  return "process_file returned";
}

TEST(ProcessFile, EachCycleConsumesOneLineUntilInputEnds) {
  // Five cycles run. "x" and the empty line are invalid; "2" and "3" reach the chooser, which
  // cancels. The fifth cycle finds no line and throws. A last line without a line end still counts
  // as a reply.
  std::istringstream in("x\n2\n\n3");  // the last line has no line end
  std::ostringstream out;
  Chooser chooser{""};
  int starts = 0;
  std::string report = run_until_failure(in, out, [&] {
    ++starts;
    return chooser.callable();
  });
  // The toolkit is started once for the whole run, not once per cycle. The chooser is asked only
  // on the two valid replies.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(chooser.calls, 2);
  EXPECT_EQ(printed(out), kBanner + kPrompt + kInvalid +      // x
                              kBanner + kPrompt + kNoFile +   // 2
                              kBanner + kPrompt + kInvalid +  // the empty line
                              kBanner + kPrompt + kNoFile +   // 3
                              kBanner + kPrompt);             // end of input
  // The where line lists the nested contexts outermost first, joined by " > ", and cycles count
  // from 1.
  EXPECT_EQ(report,
            "brindlecast: stopped by an unhandled failure\n"
            "  kind: end of input\n"
            "  description: standard input ended before a column number was read\n"
            "  where: process_file > cycle 5 > reading the column number\n");
}

TEST(ProcessFile, EndOfInputIsNestedInTheContextsOfItsSteps) {
  std::istringstream in("");
  std::ostringstream out;
  // Unwraps the failure layer by layer: each FailureContext names one step and nests the next
  // inside it, with EndOfInput innermost.
  try {
    process_file(in, out, [] { return ChooseFile([] { return std::string(); }); });
    FAIL() << "process_file returned";
  } catch (const FailureContext& outer) {
    EXPECT_EQ(outer.where, "process_file");
    try {
      std::rethrow_if_nested(outer);
      FAIL() << "nothing nested";
    } catch (const FailureContext& cycle) {
      EXPECT_EQ(cycle.where, "cycle 1");
      try {
        std::rethrow_if_nested(cycle);
        FAIL() << "nothing nested";
      } catch (const FailureContext& step) {
        EXPECT_EQ(step.where, "reading the column number");
        EXPECT_THROW(std::rethrow_if_nested(step), EndOfInput);
      }
    }
  }
  // The banner and prompt are printed before the read that fails.
  EXPECT_EQ(printed(out), kBanner + kPrompt);
}

TEST(ProcessFile, ToolkitFailuresAreNotHandled) {
  std::istringstream in("1\n");
  std::ostringstream out;
  std::string report = run_until_failure(
      in, out, []() -> ChooseFile { throw ToolkitError("cannot start Tk: no display name"); });
  // Starting the toolkit comes before the first banner, so its failure leaves the output empty.
  EXPECT_EQ(printed(out), "");
  EXPECT_EQ(report,
            "brindlecast: stopped by an unhandled failure\n"
            "  kind: toolkit failure\n"
            "  description: cannot start Tk: no display name\n"
            "  where: process_file > starting the toolkit\n");

  // The first run never read `in`, so its "1\n" is still there, and this cycle reaches the
  // chooser, which throws.
  std::ostringstream out2;
  report = run_until_failure(in, out2, [] {
    return ChooseFile([]() -> std::string { throw ToolkitError("the dialog failed"); });
  });
  EXPECT_EQ(printed(out2), kBanner + kPrompt);
  EXPECT_NE(report.find("  where: process_file > cycle 1 > choosing the input file\n"),
            std::string::npos)
      << report;
}

// Records what had been flushed to it when each read of the reply began.
struct FlushRecorder : std::stringbuf {
  std::string flushed;
  // Flushing an ostream calls sync() on its buffer; the override snapshots everything written so
  // far.
  int sync() override {
    flushed = str();
    return 0;
  }
};

struct ReadWatcher : std::streambuf {
  ReadWatcher(const FlushRecorder& out, std::string line) : out(out), line(std::move(line)) {}
  // Serves `line` once. The first underflow, when the istream first needs characters, records what
  // had been flushed and hands over the whole line; later underflows report end of input.
  int_type underflow() override {
    if (done)
      return traits_type::eof();
    flushed_at_read = out.flushed;
    done = true;
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line[0]);
  }
  const FlushRecorder& out;
  std::string line;
  std::string flushed_at_read;
  bool done = false;
};

TEST(ProcessFile, PromptIsFlushedBeforeTheReplyIsRead) {
  FlushRecorder out_buf;
  std::ostream out(&out_buf);
  ReadWatcher in_buf(out_buf, "0\n");
  std::istream in(&in_buf);
  Chooser chooser{""};
  run_cycle(in, out, chooser.callable());
  // The snapshot taken at the first read must already hold the banner and the prompt, so the
  // prompt is visible before the program waits.
  EXPECT_EQ(printed(in_buf.flushed_at_read), kBanner + kPrompt);
}

}  // namespace
