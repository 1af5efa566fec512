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
#include "base/progress.h"
#include "convert/delimiter.h"
#include "convert/file_io.h"
#include "convert/value_store.h"

namespace brindlecast {

// Lines longer than this go the way of long lines (see next_lines) and are
// never held whole; it is also the size of the second pass's read blocks.
inline constexpr size_t kLongLine = size_t{1} << 20;

// First pass: reads the first line of `file` (opened, at its start) and
// returns the separator that line calls for (by the rules of delimiter.h,
// followed by "\n" when a line end followed it). Throws on a failure to
// read or decode. The line is seen in parts of about `long_line` bytes and
// never held whole. `progress`, when given, is told the bytes read.
Delimiter read_delimiter(InputFile& file, size_t long_line = kLongLine,
                         Progress* progress = nullptr);

// Second pass: reads `file` again from its start, splits every line by
// `delimiter` and appends the trimmed, non-empty field at `index` to
// `values`, in file order. Prints "⚠️ Line <n> has fewer columns than
// expected. Skipped." to `out` for each non-blank line with too few fields.
// Throws on a failure to read or decode; warnings printed so far stand. The
// file is read in blocks of `block_size` bytes; lines longer than
// `long_line` are split in parts as they come (tests make both small). The
// lines held whole are scanned with the vector instruction set `kernel`
// (tests try each). How far it has come is shown on `out` where that is a
// terminal (progress.h), and erased before it returns or throws.
void collect_values(InputFile& file, Delimiter delimiter, uint64_t index, std::ostream& out,
                    ValueStore& values, size_t block_size = kLongLine, size_t long_line = kLongLine,
                    Kernel kernel = best_kernel());

// Opens the folder that holds `input_path` for the cycle (see Folder); or
// returns nothing after printing the first pass's failure message to `out`.
std::optional<Folder> open_input_folder(const std::string& input_path, std::ostream& out);

// The whole step: opens `input_path` in `folder` (its own) once for both
// passes, then the count check. Returns the values (at least one), and the
// identity of the file read in `read_from` when given; or nothing after
// printing the step's failure or no-data message to `out` (memory that runs
// out is told in words; paths are shown as shown_on() does). Interrupted
// passes through. Both passes show how far they have come where `out` is a
// terminal. `long_line` is as above (the read blocks are no larger).
std::optional<ValueStore> extract_column(const Folder& folder, const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out,
                                         FileIdentity* read_from = nullptr,
                                         size_t long_line = kLongLine);

// The same, with the folder opened here (open_input_folder).
std::optional<ValueStore> extract_column(const std::string& input_path, const ColumnIndex& column,
                                         std::ostream& out, FileIdentity* read_from = nullptr,
                                         size_t long_line = kLongLine);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_
