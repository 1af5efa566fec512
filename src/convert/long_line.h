// Splitting a line that is too long to hold whole, as it arrives in parts
// (see next_lines): only the bytes of the field that is kept are kept. The
// machines below apply the field rule (field_rule.h) to the parts with its
// pieces for text in parts; what a line gives is what field_of_line gives
// for it whole.
#ifndef BRINDLECAST_CONVERT_LONG_LINE_H_
#define BRINDLECAST_CONVERT_LONG_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/delimiter.h"
#include "convert/value_store.h"

namespace brindlecast {

// Where the splitting of one long line stands between its parts. The two
// kinds of separator are two machines: each has its own stage, and the
// other's stays where it started.
struct LongLine {
  // Split at a character (comma, tab, single space).
  enum class SeparatorStage {
    kLineStart,    // in the white space at the start of the line
    kBeforeField,  // passing the separators before the field
    kFieldStart,   // in the white space at the start of the field
    kInField,      // in the field, the value begun
    kFindText,     // the field trimmed to nothing: is the line longer? (tab, space)
    kDone,         // nothing further matters
  };
  // Split at runs of two or more white-space characters.
  enum class RunsStage {
    kLineStart,    // in the white space at the start of the line
    kBeforeField,  // passing the runs before the field
    kInField,      // in the field, or in a single white-space character in it
    kDone,         // nothing further matters
  };
  Delimiter delimiter;
  uint64_t index;  // of the field to take, 0-based
  SeparatorStage separator_stage = SeparatorStage::kLineStart;
  RunsStage runs_stage = RunsStage::kLineStart;
  uint64_t passed = 0;      // separators, or runs, passed so far
  int spaces = 0;           // white-space characters just passed (runs; at most 2)
  uint64_t value_size = 0;  // bytes of the value appended so far
  std::string held;         // white space after the value so far: the value's only if
                            // more of it follows, else trimmed away
};

// A line, not yet begun, to be split by `delimiter` for the field at `index`.
LongLine start_long_line(Delimiter delimiter, uint64_t index);

// Takes the next part of the line: well-formed UTF-8, whole characters, no
// line end. Appends the bytes
// of the value to `values` as they are known to belong to it (see
// append_value_bytes).
void take_long_line_part(LongLine& line, std::string_view part, ValueStore& values);

// Ends the line: adds its value to `values` when it has one. The result is
// what field_of_line (field_rule.h) gives for the whole line: the value
// trimmed and added when not empty, nothing for a blank line. Returns true
// when the line has too few fields (LineVerdict::kTooFewFields: the caller
// warns).
bool end_long_line(LongLine& line, ValueStore& values);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_LONG_LINE_H_
