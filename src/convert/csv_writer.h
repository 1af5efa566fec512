// Writing rows as CSV: comma-separated, quoted only where needed, CR LF after
// every record, UTF-8 bytes passed through unchanged.
#ifndef BRINDLECAST_CONVERT_CSV_WRITER_H_
#define BRINDLECAST_CONVERT_CSV_WRITER_H_

#include <string>
#include <string_view>

#include "base/byte_masks.h"
#include "convert/file_io.h"
#include "convert/fold_rows.h"
#include "convert/report.h"

namespace brindlecast {

// True when `value` must be enclosed in double quotes: it holds a comma, a
// double quote, a CR or an LF.
bool needs_quotes(std::string_view value);

// Writes every row of `rows` to `file` as one record each, through one large
// buffer. Throws on a failed write, and Interrupted on Ctrl+C (whatever was
// written by then stays in the file).
// The values' bytes are tested for characters to quote in bulk with the
// vector instruction set `kernel` (tests try each). `step`, when given, tells
// its report how many bytes of the values are written, after every write.
void write_rows(OutputFile& file, const FoldedRows& rows, Kernel kernel = best_kernel(),
                const StepUnderWay* step = nullptr);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_CSV_WRITER_H_
