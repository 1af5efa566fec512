// Spreading the values over at most a million rows.
#ifndef BRINDLECAST_CONVERT_FOLD_ROWS_H_
#define BRINDLECAST_CONVERT_FOLD_ROWS_H_

#include <cstdint>

#include "convert/value_store.h"

namespace brindlecast {

inline constexpr uint64_t kMaxRows = 1000000;

// The folded rows, described without copying a value: row r holds the values
// from r * items_per_row up to (r + 1) * items_per_row, or to the last value.
// Joined end to end the rows give the values back in order; every row but the
// last is full; the last holds 1 to items_per_row values, never padded.
struct FoldedRows {
  const ValueStore* values = nullptr;
  uint64_t total_items = 0;
  uint64_t items_per_row = 1;  // total_items / kMaxRows rounded up, at least 1
  uint64_t row_count = 0;      // total_items / items_per_row rounded up
};

// Folds `values` into rows of items_per_row values each. Cannot fail.
FoldedRows fold_rows(const ValueStore& values);

// The folding arithmetic alone, for a given number of values.
FoldedRows fold_count(uint64_t total_items);

// Number of values in row `r` (0-based) of `rows`.
uint64_t row_length(const FoldedRows& rows, uint64_t r);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_FOLD_ROWS_H_
