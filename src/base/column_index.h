// The column to extract, as the user asked for it.
#ifndef BRINDLECAST_BASE_COLUMN_INDEX_H_
#define BRINDLECAST_BASE_COLUMN_INDEX_H_

#include <cstdint>
#include <string>

namespace brindlecast {

// Zero-based column index. Numbers have no upper bound: `index` saturates at
// UINT64_MAX, a column that no line can have (a line would need more fields
// than there are bytes in any file), while `number` keeps the exact column
// number (index + 1) in plain decimal digits for the output name.
struct ColumnIndex {
  uint64_t index = 0;
  std::string number = "1";
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_COLUMN_INDEX_H_
