// The short-line warnings of the second pass, formatted into a batch and
// handed to the caller's report a batch at a time: a file may draw one on
// every line, and a call and a write for each would cost more than the rest
// of the line's work.
#ifndef BRINDLECAST_CONVERT_WARNING_BATCH_H_
#define BRINDLECAST_CONVERT_WARNING_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "convert/report.h"

namespace brindlecast {

struct WarningBatch {
  static constexpr size_t kSize = size_t{1} << 16;  // handed on when this full
  static constexpr size_t kRoom = 128;              // for the last warning and its block copies
  static constexpr size_t kNumberEnd = 24;          // where the digits end in `number`

  std::unique_ptr<char[]> text;  // kSize + kRoom bytes, from the first warning on
  size_t size = 0;
  // The decimal digits of the line number warned last, ending at
  // kNumberEnd, and that number: the next one is mostly found from them by
  // adding a small difference to the last digits.
  char number[kNumberEnd + 24] = {};
  size_t number_length = 0;
  uint64_t number_value = 0;
};

// Adds "⚠️ Line <line_number> has fewer columns than expected. Skipped."
// and the line end. Hands the batch on to `report` first when it is full.
void add_short_line_warning(WarningBatch& batch, const Report& report, uint64_t line_number);

// Hands the batch to `report` as one kWarnings happening and empties it
// (also when the report throws). Called before the step tells or does
// anything else that may show, so the messages keep their order.
void flush_warnings(WarningBatch& batch, const Report& report);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_WARNING_BATCH_H_
