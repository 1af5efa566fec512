// Reading the chosen column out of the input file.
#ifndef BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_
#define BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "base/byte_masks.h"
#include "base/column_index.h"
#include "convert/delimiter.h"
#include "convert/value_store.h"

// Lines longer than this go the way of long lines (see next_lines) and are
// never held whole; it is also the size of the second pass's read blocks.
inline constexpr size_t kLongLine = size_t{1} << 20;

// First pass: opens `path`, reads its first line and closes it again, and
// returns the separator that line calls for (by the rules of delimiter.h,
// followed by "\n" when a line end followed it). Throws on a failure to
// open, read, decode or close. The line is seen in parts of about
// `long_line` bytes and never held whole.
Delimiter read_delimiter(const std::string& path, size_t long_line = kLongLine);

// Second pass: splits every line of `path` by `delimiter` and appends the
// trimmed, non-empty field at `index` to `values`, in file order. Prints
// "⚠️ Line <n> has fewer columns than expected. Skipped." to `out` for each
// non-blank line with too few fields. Throws on a failure to open, read,
// decode or close; warnings printed so far stand. The file is read in
// blocks of `block_size` bytes; lines longer than `long_line` are split in
// parts as they come (tests make both small). The lines held whole are
// scanned with the vector instruction set `kernel` (tests try each).
void collect_values(const std::string& path, Delimiter delimiter, uint64_t index,
                    std::ostream& out, ValueStore& values, size_t block_size = kLongLine,
                    size_t long_line = kLongLine, Kernel kernel = best_kernel());

// The whole step: both passes and the count check. Returns the values (at
// least one), or nothing after printing the step's failure or no-data
// message to `out`. Interrupted passes through. `long_line` is as above
// (the read blocks are no larger).
std::optional<ValueStore> extract_column(const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out,
                                         size_t long_line = kLongLine);

#endif  // BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_
