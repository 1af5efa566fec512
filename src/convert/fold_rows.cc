/*
 * Computes how the values fold into at most kMaxRows rows without copying any. fold_rows wraps
 * fold_count with the store's address, and row_length reads one row's size from the result.
 */
#include "convert/fold_rows.h"

#include <algorithm>

namespace brindlecast {

FoldedRows fold_count(uint64_t total_items) {
  FoldedRows rows;
  rows.total_items = total_items;
  uint64_t q = total_items / kMaxRows, r = total_items % kMaxRows;
  // With 2,500,000 items, q is 2 and r is 500,000, giving 3 values a row and 833,334 rows. With 0
  // items, this gives 1 value a row and 0 rows.
  rows.items_per_row = std::max<uint64_t>(1, q + (r > 0 ? 1 : 0));
  rows.row_count =
      total_items / rows.items_per_row + (total_items % rows.items_per_row > 0 ? 1 : 0);
  return rows;
}

FoldedRows fold_rows(const ValueStore& values) {
  FoldedRows rows = fold_count(value_count(values));
  rows.values = &values;
  return rows;
}

uint64_t row_length(const FoldedRows& rows, uint64_t r) {
  uint64_t first = r * rows.items_per_row;
  // `r` must be below row_count, or the subtraction wraps around.
  return std::min(rows.items_per_row, rows.total_items - first);
}

}  // namespace brindlecast
