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

namespace brindlecast {

struct Happening {
  enum class Kind : unsigned char {
    // `text`: short-line warnings of the second pass, each with its line
    // end, in file order. Handed on a batch at a time as they are found,
    // and always before the step goes on to what comes after them (a
    // failure or an interrupt included), so that they keep their place.
    kWarnings,
    // A step that may take long begins: `step` over `total` bytes. The
    // caller sets `*follow` to be told, with kBytesDone, how far the step
    // comes; left alone, it is not told.
    kStepStarted,
    // `done` bytes of the step that asked to be followed are done: told
    // after whole blocks of work, never for a line or a value.
    kBytesDone,
    // That step has ended normally. After a failure there is no such call:
    // what the caller shows next follows the failure.
    kStepEnded,
  };
  Kind kind;
  std::string_view text = {};
  const char* step = "";
  uint64_t total = 0;
  uint64_t done = 0;
  bool* follow = nullptr;
};

// The one way a step tells what happens; called on the step's own thread.
// What it throws passes through the step.
using Report = std::function<void(const Happening&)>;

// One long step under way, as its report follows it: the step passes a
// pointer to it to whatever reads or writes its bytes.
struct StepUnderWay {
  const Report* report = nullptr;
  bool followed = false;  // the report asked for kBytesDone
};

// Tells `report` that the step `step` over `total` bytes begins; `report`
// must outlive the step.
inline StepUnderWay report_step_started(const Report& report, const char* step, uint64_t total) {
  StepUnderWay step_under_way{&report, false};
  report(Happening{Happening::Kind::kStepStarted, {}, step, total, 0, &step_under_way.followed});
  return step_under_way;
}

// Tells the report of `step` (none: nullptr) that `done` bytes are done, if
// it asked to be told. Costs a test where it did not: for whole blocks of
// work, not for lines or values.
inline void report_bytes_done(const StepUnderWay* step, uint64_t done) {
  if (step != nullptr && step->followed)
    (*step->report)(Happening{Happening::Kind::kBytesDone, {}, "", 0, done});
}

// Tells the report of `step` that the step has ended.
inline void report_step_ended(const StepUnderWay& step) {
  (*step.report)(Happening{Happening::Kind::kStepEnded});
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_REPORT_H_
