// The steps of the cycle that work on a file, as a person sees them: each
// runs its conversion under its own handler, which prints the step's
// failure message, and turns what the conversion tells into the messages.
#ifndef BRINDLECAST_DIALOGUE_FILE_STEPS_H_
#define BRINDLECAST_DIALOGUE_FILE_STEPS_H_

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "base/column_index.h"
#include "convert/extract_column.h"
#include "convert/file_io.h"
#include "convert/fold_rows.h"
#include "convert/report.h"
#include "convert/value_store.h"
#include "dialogue/progress.h"

namespace brindlecast {

// The report that shows on `out` what a conversion step tells: its
// warnings, written as they come, and how far a long step has come, on one
// line where `out` is a terminal, drawn by `progress` (one step at a time),
// erased when the step ends or by the next output. `out` and `progress`
// must outlive it; making it allocates nothing.
Report report_on(std::ostream& out, Progress& progress);

// Opens the folder that holds `input_path` for the cycle (see Folder); or
// returns nothing after printing the first pass's failure message to `out`.
std::optional<Folder> open_input_folder(const std::string& input_path, std::ostream& out);

// Whether the name the CSV would get fits the file system of `folder`; if
// not, prints "❌ Failed to write CSV file: <why>" and returns false.
bool output_names_fit(const Folder& folder, const std::string& input_path,
                      const ColumnIndex& column, std::ostream& out);

// Reading the column: the first pass, then the second, then the count
// check. Returns the values (at least one), and the identity of the file
// read in `read_from` when given; or nothing after printing the failing
// pass's message or the no-data message to `out` (paths are shown as
// shown_on() does). The warnings go to `out` as they are found, before any
// message that follows them. Interrupted passes through. `long_line` is as
// in extract_column.h (the read blocks are no larger).
std::optional<ValueStore> extract_column(const Folder& folder, const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out,
                                         FileIdentity* read_from = nullptr,
                                         size_t long_line = kLongLine);

// The same, with the folder opened here (open_input_folder).
std::optional<ValueStore> extract_column(const std::string& input_path, const ColumnIndex& column,
                                         std::ostream& out, FileIdentity* read_from = nullptr,
                                         size_t long_line = kLongLine);

// Writing the CSV (csv_output.h), then printing "📁 Output FIle: <path>" and
// "📊 <rows>rows × <cols>columns" (with the folder's warning line when its
// present path could not be had), then "🔁 Ready for another file...\n". A
// failure of the writing or of printing the report prints
// "❌ Failed to write CSV file: <why>" instead, without the ready message.
// Interrupted passes through.
void write_csv_output(const Folder& folder, const std::string& input_path,
                      const ColumnIndex& column, const FoldedRows& rows, std::ostream& out,
                      const FileIdentity* input = nullptr);

// The same in the folder of `input_path`, opened here; a failure to open
// it is a failure of this step.
void write_csv_output(const std::string& input_path, const ColumnIndex& column,
                      const FoldedRows& rows, std::ostream& out,
                      const FileIdentity* input = nullptr);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_FILE_STEPS_H_
