#include "convert/csv_output.h"

#include <exception>

#include "convert/csv_writer.h"
#include "convert/file_io.h"
#include "convert/path_rules.h"
#include "base/message.h"

std::string choose_output_path(const std::string& input_path, const ColumnIndex& column) {
  PathParts parts = split_native_path(input_path);
  std::string stem = strip_extension(parts.name) + "_Col" + column.number;
  std::string path = join_native_path(parts.folder, stem + ".csv");
  if (path_exists(path))
    path = join_native_path(parts.folder, stem + "-New.csv");
  return path;
}

void write_csv_output(const std::string& input_path, const ColumnIndex& column,
                      const FoldedRows& rows, std::ostream& out) {
  std::string output_path = choose_output_path(input_path, column);
  try {
    OutputFile csvfile(output_path, input_path);  // never the input itself
    write_rows(csvfile, rows);
    csvfile.close();

    uint64_t num_cols = rows.row_count == 0 ? 0 : row_length(rows, 0);
    print_message(out, "📁 Output FIle: " + output_path);
    print_message(out, "📊 " + std::to_string(rows.row_count) + "rows × " +
                           std::to_string(num_cols) + "columns\n");
    out.flush();  // a report that cannot be printed is a failure of this step
  } catch (const std::exception& e) {
    print_message(out, std::string("❌ Failed to write CSV file: ") + e.what());
    return;
  }
  print_message(out, "🔁 Ready for another file...\n");
}
