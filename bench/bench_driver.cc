// Runs the conversion steps of one cycle on a given file and column, for
// measuring speed and memory on large inputs:
//
//   brindlecast_bench FILE COLUMN
//
// It calls the very functions the interactive cycle calls (column
// extraction, row folding, CSV output), with their messages on the same
// buffered standard output, and leaves out only the console dialogue and the
// open-file dialog. COLUMN is read as the column prompt reads a reply. The
// CSV goes beside FILE, named as the cycle names it.
//
// On standard error it adds one line for the benchmark script:
//   values=<count> value_bytes=<bytes> extract_s=<s> fold_s=<s> write_s=<s>
//   kernel=<the vector instruction set in use>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "base/byte_masks.h"
#include "base/console.h"
#include "base/interrupt.h"
#include "convert/csv_output.h"
#include "convert/fold_rows.h"
#include "dialogue/column_reply.h"
#include "dialogue/file_steps.h"

using namespace brindlecast;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE COLUMN\n", argv[0]);
    return 2;
  }
  std::optional<ColumnIndex> column = parse_column_reply(argv[2]);
  if (!column) {
    std::fprintf(stderr, "not a column number: %s\n", argv[2]);
    return 2;
  }
  std::string input_path = argv[1];
  try {
    install_interrupt_handler();
    std::ostream& out = console_output();

    // The steps of a cycle, as the program takes them.
    auto start = std::chrono::steady_clock::now();
    std::optional<Folder> folder = open_input_folder(input_path, out);
    if (!folder || !output_names_fit(*folder, input_path, *column, out))
      return 1;
    FileIdentity read_from;
    std::optional<ValueStore> values =
        extract_column(*folder, input_path, *column, out, &read_from);
    double extract_s = seconds_since(start);
    uint64_t count = 0, bytes = 0;
    double fold_s = 0, write_s = 0;
    if (values) {
      count = value_count(*values);
      bytes = byte_count(*values);
      start = std::chrono::steady_clock::now();
      FoldedRows rows = fold_rows(*values);
      fold_s = seconds_since(start);
      start = std::chrono::steady_clock::now();
      write_csv_output(*folder, input_path, *column, rows, out, &read_from);
      write_s = seconds_since(start);
    }
    out.flush();
    std::fprintf(stderr,
                 "values=%llu value_bytes=%llu extract_s=%.3f fold_s=%.3f write_s=%.3f "
                 "kernel=%s\n",
                 static_cast<unsigned long long>(count), static_cast<unsigned long long>(bytes),
                 extract_s, fold_s, write_s, kernel_name(best_kernel()));
  } catch (const Interrupted&) {
    return 130;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
