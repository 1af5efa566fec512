// Reading the chosen column out of the input file.
#ifndef BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_
#define BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_masks.h"
#include "base/column_index.h"
#include "convert/delimiter.h"
#include "convert/file_io.h"
#include "convert/report.h"
#include "convert/value_store.h"

namespace brindlecast {

// Lines longer than this go the way of long lines (see next_lines) and are
// never held whole; it is also the size of the second pass's read blocks.
inline constexpr size_t kLongLine = size_t{1} << 20;

// First pass: reads the first line of `file` (opened, at its start) and
// returns the separator that line calls for (by the rules of delimiter.h,
// followed by "\n" when a line end followed it). Throws on a failure to
// read or decode. The line is seen in parts of about `long_line` bytes and
// never held whole. `step`, when given, tells its report the bytes read.
Delimiter read_delimiter(InputFile& file, size_t long_line = kLongLine,
                         const StepUnderWay* step = nullptr);

// Second pass: reads `file` again from its start, splits every line by
// `delimiter` and appends the trimmed, non-empty field at `index` to
// `values`, in file order. Tells `report` the warning "⚠️ Line <n> has fewer
// columns than expected. Skipped." for each non-blank line with too few
// fields, as they are found (see Report). Throws on a failure to read or
// decode, after handing on the warnings found before it. The
// file is read in blocks of `block_size` bytes; lines longer than
// `long_line` are split in parts as they come (tests make both small). The
// lines held whole are scanned with the vector instruction set `kernel`
// (tests try each). Tells `report` when it starts and ends, and how many
// bytes are read after every block if it asks, so that the caller may show
// how far it has come.
void collect_values(InputFile& file, Delimiter delimiter, uint64_t index, const Report& report,
                    ValueStore& values, size_t block_size = kLongLine, size_t long_line = kLongLine,
                    Kernel kernel = best_kernel());

// The first pass as a step of its own: opens `input_path` in `folder` (its
// own) into `file`, to be read by both passes, and returns the separator
// that its first line calls for. Throws on a failure to open, read or
// decode, with the cause; Interrupted passes through. Tells `report` when
// it starts and ends.
Delimiter read_first_pass(const Folder& folder, const std::string& input_path,
                          std::optional<InputFile>& file, const Report& report,
                          size_t long_line = kLongLine);

// The second pass as a step of its own: collects the values of `column`
// from `file` (as read_first_pass left it, for the very file that the
// separator was chosen for) by `delimiter`, then closes it. Returns the
// values, none when the column holds none. Throws on a failure to read,
// decode or close, with the cause; memory that runs out is told in words
// (naming the column and `input_path`). Warnings and progress go to
// `report` as collect_values tells them.
ValueStore read_second_pass(InputFile& file, Delimiter delimiter, const ColumnIndex& column,
                            const std::string& input_path, const Report& report,
                            size_t long_line = kLongLine);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_EXTRACT_COLUMN_H_
