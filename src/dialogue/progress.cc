#include "dialogue/progress.h"

#include <exception>

#include "base/console.h"
#include "base/messages.h"

namespace brindlecast {

namespace {

// The line appears once a step has run this long: shorter steps show none.
constexpr auto kFirstShown = std::chrono::seconds(1);
// And is rewritten no more often than this.
constexpr auto kRewritten = std::chrono::milliseconds(250);
// The time left is guessed once this much is done, not from the first bytes.
constexpr uint64_t kPerMilleBeforeGuess = 10;

struct Unit {
  const char* name;
  uint64_t size;
};

// The unit that writes `bytes` with one to three digits before the point.
Unit unit_for(uint64_t bytes) {
  if (bytes >= 1000000000)
    return {messages::kGigabytes, 1000000000};
  if (bytes >= 1000000)
    return {messages::kMegabytes, 1000000};
  if (bytes >= 1000)
    return {messages::kKilobytes, 1000};
  return {messages::kBytes, 1};
}

// `bytes` in `unit`, with one decimal below a thousand units ("4.5").
std::string in_unit(uint64_t bytes, Unit unit) {
  if (unit.size == 1)
    return std::to_string(bytes);
  uint64_t tenths = bytes / (unit.size / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// "45 s", "1 min 20 s", "2 h 05 min".
std::string duration_text(uint64_t seconds) {
  using namespace messages;
  if (seconds < 60)
    return std::to_string(seconds) + " " + kSeconds;
  if (seconds < 3600)
    return std::to_string(seconds / 60) + " " + kMinutes + " " + std::to_string(seconds % 60) +
           " " + kSeconds;
  uint64_t minutes = seconds / 60 % 60;
  return std::to_string(seconds / 3600) + " " + kHours + " " + (minutes < 10 ? "0" : "") +
         std::to_string(minutes) + " " + kMinutes;
}

// The columns the line may take now: one short of the terminal, as a line
// that fills it would move the cursor on to the next line on some
// terminals. Read again for every redraw, as the terminal may be resized
// while a step runs.
size_t line_width() {
  size_t columns = terminal_columns();
  return (columns > 0 ? columns : 80) - 1;
}

}  // namespace

std::string progress_line(std::string_view step, uint64_t done, uint64_t total,
                          ProgressClock::duration elapsed, size_t width) {
  std::string line(step);
  line += ": ";
  if (total == 0 || done > total) {
    Unit unit = unit_for(done);
    line += in_unit(done, unit) + " " + unit.name;
  } else {
    Unit unit = unit_for(total);
    // Whole per cents, rounded down: 100 % only when all is done.
    line += std::to_string(static_cast<unsigned>(static_cast<double>(done) * 100 / total)) + "% (" +
            in_unit(done, unit) + messages::kProgressOf + in_unit(total, unit) + " " + unit.name +
            ")";
    double seconds = std::chrono::duration<double>(elapsed).count();
    if (done < total && done * 1000 >= total * kPerMilleBeforeGuess && seconds >= 1) {
      double left = seconds * static_cast<double>(total - done) / static_cast<double>(done);
      line += messages::kProgressAboutBefore + duration_text(static_cast<uint64_t>(left + 0.5)) +
              messages::kProgressLeftAfter;
    }
  }
  if (line.size() > width)
    line.resize(width);
  return line;
}

Progress start_progress(const std::ostream& out, const char* step, uint64_t total) {
  Progress progress;
  progress.on = is_terminal(out) && input_is_terminal();
  if (!progress.on)
    return progress;
  progress.step = step;
  progress.total = total;
  progress.width = line_width();
  progress.started = ProgressClock::now();
  progress.next_update = progress.started + kFirstShown;
  return progress;
}

void update_progress(Progress& progress, uint64_t done) {
  ProgressClock::time_point now = ProgressClock::now();
  if (now < progress.next_update)
    return;
  progress.next_update = now + kRewritten;
  progress.width = line_width();
  try {
    show_status_line(
        progress_line(progress.step, done, progress.total, now - progress.started, progress.width));
    progress.shown = true;
  } catch (const std::exception&) {
    // The line is only an aid: a terminal that cannot take it fails the next
    // message, which reports it. Ctrl+C (Interrupted) passes.
    progress.on = false;
  }
}

void end_progress(Progress& progress) {
  if (!progress.shown)
    return;
  progress.shown = false;
  try {
    erase_status_line();
  } catch (const std::exception&) {
    // As in update_progress: the next output fails and tells why.
  }
}

}  // namespace brindlecast
