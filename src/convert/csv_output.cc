#include "convert/csv_output.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "base/messages.h"
#include "convert/csv_writer.h"
#include "convert/path_rules.h"

namespace brindlecast {

namespace {

// The name "<name without last extension>_Col<number>" and its folder.
PathParts output_stem(const std::string& input_path, const ColumnIndex& column) {
  PathParts parts = split_native_path(input_path);
  parts.name = strip_extension(parts.name) + messages::kColumnInName + column.number;
  return parts;
}

std::string first_output_path(const std::string& input_path, const ColumnIndex& column) {
  PathParts stem = output_stem(input_path, column);
  return join_native_path(stem.folder, stem.name + messages::kCsvEnd);
}

// Writes `rows` into a new file of its own in `folder` and puts it in place
// at `output_path`, or at `fallback` when the first name was taken
// meanwhile; returns where it went. Tells `report` when the writing starts
// and ends. Nothing of the new file remains after a failure, or the failure
// says which file was left.
std::string write_and_place(const Folder& folder, std::string output_path,
                            const std::string& fallback, const FoldedRows& rows,
                            const FileIdentity* input, const Report& report) {
  OutputFile csvfile(folder, output_path);
  try {
    try {
      StepUnderWay step =
          report_step_started(report, messages::kWritingTheCsv, byte_count(*rows.values));
      write_rows(csvfile, rows, best_kernel(), &step);
      report_step_ended(step);
      // The first name may have been taken while the file was written: it
      // is never overwritten, the fallback is used instead.
      if (output_path != fallback && !place_new(csvfile, output_path)) {
        output_path = fallback;
        check_replaceable(folder, fallback, input);
      }
      if (output_path == fallback)
        place_over(csvfile, fallback);
    } catch (const std::bad_alloc&) {
      throw std::runtime_error(
          messages::file_failure(messages::kCannotWrite, output_path, messages::kNotEnoughMemory));
    }
  } catch (const std::exception& e) {
    std::string left = csvfile.discard();
    if (left.empty())
      throw;
    throw std::runtime_error(std::string(e.what()) + "; " + left);
  }
  return output_path;
}

}  // namespace

std::string fallback_output_path(const std::string& input_path, const ColumnIndex& column) {
  PathParts stem = output_stem(input_path, column);
  return join_native_path(stem.folder, stem.name + messages::kFallbackEnd);
}

std::string choose_output_path(const Folder& folder, const std::string& input_path,
                               const ColumnIndex& column) {
  std::string path = first_output_path(input_path, column);
  if (path_exists(folder, path))
    path = fallback_output_path(input_path, column);
  return path;
}

void check_output_names(const Folder& folder, const std::string& input_path,
                        const ColumnIndex& column) {
  check_name_length(folder, choose_output_path(folder, input_path, column));
}

WrittenCsv write_csv_output(const Folder& folder, const std::string& input_path,
                            const ColumnIndex& column, const FoldedRows& rows, const Report& report,
                            const FileIdentity* input) {
  WrittenCsv written;
  written.path = choose_output_path(folder, input_path, column);
  const std::string fallback = fallback_output_path(input_path, column);
  try {
    // What is at the fallback name is refused before any work, as it is
    // when the file there is replaced after all (below).
    if (written.path == fallback)
      check_replaceable(folder, fallback, input);
    written.path = write_and_place(folder, written.path, fallback, rows, input, report);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(
        messages::file_failure(messages::kCannotWrite, written.path, messages::kNotEnoughMemory));
  }
  // The CSV is in place: the step has succeeded, wherever its folder has
  // gone since. Where the folder's present path cannot be had (moved out of
  // the system's reach, or removed), the path chosen is told as such.
  try {
    written.path = present_path(folder, written.path);
  } catch (const std::exception&) {
    written.folder_gone = true;
  }
  written.rows = rows.row_count;
  written.columns = rows.row_count == 0 ? 0 : row_length(rows, 0);
  return written;
}

}  // namespace brindlecast
