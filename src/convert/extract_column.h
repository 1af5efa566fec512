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

// First pass: opens `path`, reads its first line and closes it again.
// Returns that line followed by "\n" when a line end followed it (empty for
// an empty file). Throws on a failure to open, read, decode or close.
std::string read_sample(const std::string& path);

// Second pass: splits every line of `path` by `delimiter` and appends the
// trimmed, non-empty field at `index` to `values`, in file order. Prints
// "⚠️ Line <n> has fewer columns than expected. Skipped." to `out` for each
// non-blank line with too few fields. Throws on a failure to open, read,
// decode or close; warnings printed so far stand. The file is read in
// blocks of `block_size` bytes (tests make them small), and scanned with
// the vector instruction set `kernel` (tests try each).
void collect_values(const std::string& path, Delimiter delimiter, uint64_t index,
                    std::ostream& out, ValueStore& values,
                    size_t block_size = size_t{1} << 20, Kernel kernel = best_kernel());

// The whole step: both passes and the count check. Returns the values (at
// least one), or nothing after printing the step's failure or no-data
// message to `out`. Interrupted passes through.
std::optional<ValueStore> extract_column(const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out);

#endif  // BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_
