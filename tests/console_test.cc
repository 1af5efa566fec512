// The console's promises that both platforms keep, each held on the real
// standard streams of a child process: input ends or fails as it really
// does, a failed write is reported with the system's own cause, and a file
// is never taken for a terminal.
#include "base/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <istream>
#include <string>
#include <system_error>

#include "standard_streams.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace brindlecast;

namespace {

// The system's description of a read or write through a file opened without
// that access: a descriptor not open for it on Linux, access denied on
// Windows.
std::string wrong_access_text() { return system_text(EBADF, 5 /* ERROR_ACCESS_DENIED */); }

// In a child process: requires that the failure `e` names what failed,
// `what`, and gives the system's own cause for a file without that access.
void require_wrong_access(const std::system_error& e, const std::string& what) {
  const std::string says = e.what();
  require(
      says.find(what) != std::string::npos && says.find(wrong_access_text()) != std::string::npos,
      "the failure says: " + says);
}

TEST(Console, StandardInputEndsOrFailsAsItReallyDoes) {
  struct Case {
    const char* name;
    const char* bytes;
    Access access;
    const char* line;  // the first line read, or nullptr for none
    bool fails;        // whether reading throws instead of ending
  };
  const Case cases[] = {
      {"a reply", "3\n", Access::kReadOnly, "3", false},
      {"an empty file", "", Access::kReadOnly, nullptr, false},
      // A read that fails for real is the system's failure, not an end.
      {"a file open for writing only", "3\n", Access::kWriteOnly, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = dir / "input.txt";
    write_file(input, c.bytes);
    IN_A_CHILD_PROCESS({
      require(redirect_standard(Standard::kInput, input, c.access), "cannot redirect the input");
      std::string line;
      try {
        bool got = static_cast<bool>(std::getline(console_input(), line));
        require(!c.fails, "the read did not fail");
        require(got == (c.line != nullptr), got ? "a line: " + line : "no line");
        if (got)
          require(line == c.line, "the line read: " + line);
        require(!std::getline(console_input(), line), "more than one line");
      } catch (const std::system_error& e) {
        require(c.fails, std::string("an unexpected failure: ") + e.what());
        require_wrong_access(e, "cannot read standard input");
      }
    });
  }
}

TEST(Console, AFailedWriteThrowsWithTheSystemsCause) {
  TempDir dir;
  const std::string output = dir / "output.txt";
  write_file(output, "");
  IN_A_CHILD_PROCESS({
    require(redirect_standard(Standard::kOutput, output, Access::kReadOnly),
            "cannot redirect the output");
    try {
      console_output() << "x" << kLineEnd << std::flush;
      require(false, "the write did not fail");
    } catch (const std::system_error& e) {
      require_wrong_access(e, "cannot write to standard output");
    }
  });
}

TEST(Console, WritingToStandardErrorNeverThrows) {
  TempDir dir;
  const std::string error = dir / "error.txt";
  write_file(error, "");
  IN_A_CHILD_PROCESS({
    // Both a standard error that refuses writes and one that is closed: the
    // last report of a failing program must not fail itself.
    require(redirect_standard(Standard::kError, error, Access::kReadOnly),
            "cannot redirect standard error");
    write_to_standard_error("report\n");
    close_standard(Standard::kError);
    write_to_standard_error("report\n");
  });
}

TEST(Console, AFileIsNoTerminal) {
  TempDir dir;
  const std::string input = dir / "input.txt", output = dir / "output.txt";
  write_file(input, "3\n");
  write_file(output, "");
  IN_A_CHILD_PROCESS({
    require(redirect_standard(Standard::kInput, input, Access::kReadOnly) &&
                redirect_standard(Standard::kOutput, output, Access::kWriteOnly),
            "cannot redirect the console");
    // Neither the reply's echo nor a status line is assumed in a file.
    require(!input_is_terminal(), "the input file taken for a terminal");
    require(!is_terminal(console_output()), "the output file taken for a terminal");
    require(terminal_columns() == 0, "the output file has a width");
    console_output() << "x" << kLineEnd << std::flush;
    // Read back in the child: on Windows it runs the test anew, with a
    // folder of its own.
    require(read_file(output) == std::string("x") + std::string(kLineEnd),
            "the file holds something else");
  });
}

}  // namespace
