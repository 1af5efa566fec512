// What a step of the conversion tells its caller while it works. The steps
// print nothing themselves: they hand what happens to one callable that the
// caller passes in, and the caller decides what a person sees of it. Their
// failures leave them as exceptions that carry the cause; their results are
// return values.
#ifndef BRINDLECAST_CONVERT_REPORT_H_
#define BRINDLECAST_CONVERT_REPORT_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/progress.h"

namespace brindlecast {

struct Happening {
  enum class Kind : unsigned char {
    // `text`: short-line warnings of the second pass, each with its line
    // end, in file order. Handed on a batch at a time as they are found,
    // and always before the step goes on to what comes after them (a
    // failure or an interrupt included), so that they keep their place.
    kWarnings,
    // A step that may take long begins: `step` over `total` bytes. The
    // caller may arm `*progress` (start_progress) so that it shows how far
    // the step comes; left alone, nothing is shown.
    kStepStarted,
    // That step has ended normally: `*progress` is to be ended. After a
    // failure there is no such call; the next output erases the line.
    kStepEnded,
  };
  Kind kind;
  std::string_view text = {};
  const char* step = "";
  uint64_t total = 0;
  Progress* progress = nullptr;
};

// The one way a step tells what happens; called on the step's own thread.
// What it throws passes through the step.
using Report = std::function<void(const Happening&)>;

// Tells `report` that the step `step` over `total` bytes begins, with
// `progress` (off until the caller arms it) to follow it.
inline void report_step_started(const Report& report, Progress& progress, const char* step,
                                uint64_t total) {
  report(Happening{Happening::Kind::kStepStarted, {}, step, total, &progress});
}

// Tells `report` that the step followed by `progress` has ended.
inline void report_step_ended(const Report& report, Progress& progress) {
  report(Happening{Happening::Kind::kStepEnded, {}, "", 0, &progress});
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_REPORT_H_
