/*
 * Checks that describe_failure turns a captured failure into its report: the head line, the kind,
 * the description and, when the failure was thrown inside FailureContext levels, a "where" line
 * naming them outermost first, joined by " > ". The helpers build each failure as an
 * exception_ptr, either bare or nested, and one table of cases pairs each with its expected text.
 */
#include "app/failure_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/interrupt.h"
#include "dialogue/file_chooser.h"
#include "dialogue/process_file.h"

using namespace brindlecast;

namespace {

const std::string kHead = "brindlecast: stopped by an unhandled failure\n";

// A failure with no context around it, so its expected report has no "where" line.
template <typename Failure>
std::exception_ptr failure(Failure f) {
  return std::make_exception_ptr(f);
}

// `inner` thrown inside the contexts `where`, innermost last.
template <typename Failure>
std::exception_ptr nested(Failure inner, std::initializer_list<const char*> where) {
  std::exception_ptr result;
  // The lambda takes itself as an argument to recurse; each level rethrows what the deeper one
  // threw, nested inside its own FailureContext, so {"a", "b"} yields a context "a" holding "b"
  // holding `inner`.
  auto throw_from = [&](auto self, const char* const* level) -> void {
    if (level == where.end())
      throw inner;
    try {
      self(self, level + 1);
    } catch (...) {
      std::throw_with_nested(FailureContext{*level});
    }
  };
  try {
    throw_from(throw_from, where.begin());
  } catch (...) {
    // Captured inside the handler, while the outermost exception is still current.
    result = std::current_exception();
  }
  return result;
}

TEST(FailureReport, KindDescriptionAndChain) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string report;
  } cases[] = {
      {"end of input",
       nested(EndOfInput("input ended"), {"process_file", "cycle 3", "reading the column number"}),
       kHead + "  kind: end of input\n  description: input ended\n"
               "  where: process_file > cycle 3 > reading the column number\n"},
      {"interrupt", nested(Interrupted{}, {"process_file", "cycle 1", "extracting the column"}),
       kHead + "  kind: interrupt\n  description: interrupted by the user (Ctrl+C)\n"
               "  where: process_file > cycle 1 > extracting the column\n"},
      {"toolkit", nested(ToolkitError("no display"), {"process_file", "starting the toolkit"}),
       kHead + "  kind: toolkit failure\n  description: no display\n"
               "  where: process_file > starting the toolkit\n"},
      {"system error without context",
       failure(std::system_error(EPIPE, std::generic_category(), "cannot write")),
       kHead + "  kind: system error\n  description: cannot write: " +
           std::generic_category().message(EPIPE) + "\n"},
      {"out of memory", failure(std::bad_alloc()),
       kHead + "  kind: out of memory\n  description: " + std::bad_alloc().what() + "\n"},
      {"other exception", nested(std::runtime_error("odd"), {"x"}),
       kHead + "  kind: failure\n  description: odd\n  where: x\n"},
      {"not an exception", failure(42),
       kHead + "  kind: unknown failure\n  description: (no description)\n"},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message, since one loop checks them all.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe_failure(c.failure), c.report);
  }
}

}  // namespace
