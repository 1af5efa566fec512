// The interactive cycle: the program's whole working life.
#ifndef BRINDLECAST_DIALOGUE_PROCESS_FILE_H_
#define BRINDLECAST_DIALOGUE_PROCESS_FILE_H_

#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace brindlecast {

// Opens the file chooser and waits; returns the chosen path, "" if none.
using ChooseFile = std::function<std::string()>;
// Starts the toolkit once and returns its file chooser.
using StartToolkit = std::function<ChooseFile()>;

// Thrown when standard input ends before a column number could be read.
struct EndOfInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where in the cycle an unhandled failure arose. It is thrown with the
// failure nested inside (std::throw_with_nested), one per level, so the
// report can show the chain of steps.
struct FailureContext {
  explicit FailureContext(std::string w) : where(std::move(w)) {}
  virtual ~FailureContext() = default;  // polymorphic, for std::rethrow_if_nested
  std::string where;
};

// Starts the toolkit, then repeats for ever: banner, column prompt (read
// from `in`, flushed to `out` first), the file chooser, extraction, folding
// and CSV output, the steps that work on files under their own handlers
// (file_steps.h), printing their messages to `out`. Leaves only
// by a failure that no step handles (EndOfInput, Interrupted, a toolkit or
// console failure), wrapped in FailureContext.
[[noreturn]] void process_file(std::istream& in, std::ostream& out,
                               const StartToolkit& start_toolkit);

// Runs one cycle with the toolkit's chooser already started.
void run_cycle(std::istream& in, std::ostream& out, const ChooseFile& choose_input_file);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_PROCESS_FILE_H_
