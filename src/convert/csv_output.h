// Writing the folded rows as a CSV file beside the input, with its report.
#ifndef BRINDLECAST_CONVERT_CSV_OUTPUT_H_
#define BRINDLECAST_CONVERT_CSV_OUTPUT_H_

#include <cstdint>
#include <string>

#include "base/column_index.h"
#include "convert/file_io.h"
#include "convert/fold_rows.h"
#include "convert/report.h"

namespace brindlecast {

// Where the CSV for `input_path` and `column` goes: in `folder`, the input's,
// named "<name without last extension>_Col<number>.csv"; when anything
// exists at that path, "..._Col<number>-New.csv" instead, untested.
std::string choose_output_path(const Folder& folder, const std::string& input_path,
                               const ColumnIndex& column);

// The "..._Col<number>-New.csv" name for `input_path` and `column`.
std::string fallback_output_path(const std::string& input_path, const ColumnIndex& column);

// Throws, with the cause, when the name the CSV would get does not fit the
// file system of `folder`, so that the cycle can end before the input is
// read for nothing.
void check_output_names(const Folder& folder, const std::string& input_path,
                        const ColumnIndex& column);

// Where the CSV went and what it holds.
struct WrittenCsv {
  std::string path;          // where the file is, also where its folder was moved meanwhile
  uint64_t rows = 0;         // rows written
  uint64_t columns = 0;      // values in the first row; 0 without rows
  bool folder_gone = false;  // the folder's present path could not be had: `path` is the one chosen
};

// The whole step: writes `rows` to a new file of its own in `folder` (the
// input's, held since the input was opened), puts it in place once complete
// and closed, and returns where it is. The first name is taken only if it
// is still free when the file is put in place, otherwise the fallback; what
// is at the fallback must pass check_replaceable (never the file `input`,
// when given). The path returned is where the file is, also where the
// folder was moved meanwhile; where that cannot be told (moved out of the
// system's reach, or removed), the path chosen, with `folder_gone` set.
// Once the file is in place the step has succeeded. A failure before that
// throws, with the cause (memory that runs out told in words); the output
// names then hold what they held before, and nothing of the new file
// remains (or the cause names the file that could not be removed).
// Interrupted passes through, leaving nothing either. Tells `report` when
// the writing starts and ends.
WrittenCsv write_csv_output(const Folder& folder, const std::string& input_path,
                            const ColumnIndex& column, const FoldedRows& rows, const Report& report,
                            const FileIdentity* input = nullptr);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_CSV_OUTPUT_H_
