// Writing the folded rows as a CSV file beside the input, with its report.
#ifndef BRINDLECAST_CONVERT_CSV_OUTPUT_H_
#define BRINDLECAST_CONVERT_CSV_OUTPUT_H_

#include <ostream>
#include <string>

#include "base/column_index.h"
#include "convert/file_io.h"
#include "convert/fold_rows.h"

namespace brindlecast {

// Where the CSV for `input_path` and `column` goes: in `folder`, the input's,
// named "<name without last extension>_Col<number>.csv"; when anything
// exists at that path, "..._Col<number>-New.csv" instead, untested.
std::string choose_output_path(const Folder& folder, const std::string& input_path,
                               const ColumnIndex& column);

// The "..._Col<number>-New.csv" name for `input_path` and `column`.
std::string fallback_output_path(const std::string& input_path, const ColumnIndex& column);

// Whether the name the CSV would get fits the file system of `folder`; if
// not, prints "❌ Failed to write CSV file: <why>" and returns false, so
// that the cycle can end before the input is read for nothing.
bool output_names_fit(const Folder& folder, const std::string& input_path,
                      const ColumnIndex& column, std::ostream& out);

// The whole step: writes `rows` to a new file of its own in `folder` (the
// input's, held since the input was opened), puts it in place once complete
// and closed, prints "📁 Output FIle: <path>" and "📊 <rows>rows ×
// <cols>columns\n", then "🔁 Ready for another file...\n". The first name
// is taken only if it is still free when the file is put in place,
// otherwise the fallback; what is at the fallback must pass
// check_replaceable (never the file `input`, when given). The path reported
// is where the file is, also where the folder was moved meanwhile; where
// that cannot be told (moved out of the system's reach, or removed), the
// path chosen, with a warning line after the size. Once the file is in
// place the step has succeeded: nothing after that but a failure to print
// the report is a failure. A failure from creating the file up to the
// second report message prints
// "❌ Failed to write CSV file: <why>" instead, without the ready message;
// the output names then hold what they held before, and nothing of the new
// file remains (or the message names the file that could not be removed).
// Interrupted passes through, leaving nothing either. Paths are shown with
// control characters masked where `out` is a terminal.
void write_csv_output(const Folder& folder, const std::string& input_path,
                      const ColumnIndex& column, const FoldedRows& rows, std::ostream& out,
                      const FileIdentity* input = nullptr);

// The same in the folder of `input_path`, opened here; a failure to open
// it is a failure of this step.
void write_csv_output(const std::string& input_path, const ColumnIndex& column,
                      const FoldedRows& rows, std::ostream& out,
                      const FileIdentity* input = nullptr);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_CSV_OUTPUT_H_
