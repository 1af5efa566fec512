// How far a long step of the cycle has come, on one line of the terminal.
//
// A step that reads or writes a large file (the first pass, the second pass,
// writing the CSV) may take minutes. On a terminal, once it has run for
// about a second, one line shows the step, the share of its bytes done, the
// bytes done and in all, and the time left once it can be estimated. The
// line is rewritten in place a few times a second and erased before any
// other output, so that afterwards the screen shows only the messages.
// Through a pipe or into a file nothing of it is written.
#ifndef BRINDLECAST_DIALOGUE_PROGRESS_H_
#define BRINDLECAST_DIALOGUE_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace brindlecast {

using ProgressClock = std::chrono::steady_clock;

// The progress of one step.
struct Progress {
  bool on = false;        // the line may be shown: output and input are a terminal
  const char* step = "";  // e.g. "Reading the column"
  uint64_t total = 0;     // bytes in all; 0 when not known
  size_t width = 0;       // columns the line may take, read again for every redraw
  ProgressClock::time_point started;
  ProgressClock::time_point next_update;  // the line is not touched before
  bool shown = false;
};

// The progress of `step` over `total` bytes, starting now. It is shown only
// when `out` is the console's standard output on a terminal and the reply
// came from one too (whose echo leaves the cursor at a line start).
Progress start_progress(const std::ostream& out, const char* step, uint64_t total);

// Out of line: shows or rewrites the line when it is due. A terminal that
// cannot take it ends the showing, not the step; Interrupted passes.
void update_progress(Progress& progress, uint64_t done);

// Tells `progress` (none: nullptr) that `done` bytes of the step are done.
// Costs a test and, where shown, a look at the clock: for whole blocks of
// work, not for lines or values.
inline void note_progress(Progress* progress, uint64_t done) {
  if (progress != nullptr && progress->on)
    update_progress(*progress, done);
}

// Ends the step: its line, if shown, is erased. Interrupted passes; a
// terminal that fails is left to the next output to report.
void end_progress(Progress& progress);

// The text of the line, at most `width` columns (cut there):
// "<step>: 45% (4.5 of 10.0 GB), about 1 min 20 s left", with the time
// left only once `elapsed` and `done` let it be estimated, and only the
// bytes done when `total` is 0 or already passed.
std::string progress_line(std::string_view step, uint64_t done, uint64_t total,
                          ProgressClock::duration elapsed, size_t width);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_PROGRESS_H_
