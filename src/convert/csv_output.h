// Writing the folded rows as a CSV file beside the input, with its report.
#ifndef BRINDLECAST_CONVERT_CSV_OUTPUT_H_
#define BRINDLECAST_CONVERT_CSV_OUTPUT_H_

#include <ostream>
#include <string>

#include "base/column_index.h"
#include "convert/fold_rows.h"

// Where the CSV for `input_path` and `column` goes: in the input's folder,
// named "<name without last extension>_Col<number>.csv"; when anything
// exists at that path, "..._Col<number>-New.csv" instead, untested.
std::string choose_output_path(const std::string& input_path, const ColumnIndex& column);

// The whole step: creates the file, writes `rows`, closes it, prints
// "📁 Output FIle: <path>" and "📊 <rows>rows × <cols>columns\n", then
// "🔁 Ready for another file...\n". A failure from creating the file up to
// the second report message prints "❌ Failed to write CSV file: <why>"
// instead, without the ready message; a file already created stays with what
// was written. Interrupted passes through.
void write_csv_output(const std::string& input_path, const ColumnIndex& column,
                      const FoldedRows& rows, std::ostream& out);

#endif  // BRINDLECAST_CONVERT_CSV_OUTPUT_H_
