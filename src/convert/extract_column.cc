#include "convert/extract_column.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/byte_masks.h"
#include "base/messages.h"
#include "base/text.h"
#include "convert/line_reader.h"
#include "convert/line_scan.h"
#include "convert/long_line.h"
#include "convert/warning_batch.h"

namespace brindlecast {

Delimiter read_delimiter(InputFile& file, size_t long_line, Progress* progress) {
  // Small blocks: this pass needs nothing beyond the first line end.
  LineReader reader(file, std::min(size_t{1} << 16, long_line), long_line, progress);
  FirstLineScan scan;
  bool had_line_end = false;
  std::string_view text;
  while (next_lines(reader, &text, 0)) {
    if (reader.in_long_line()) {
      scan_first_line(scan, text);
      continue;
    }
    const char* end = find_line_end(text.data(), text.data() + text.size());
    scan_first_line(scan, std::string_view(text.data(), static_cast<size_t>(end - text.data())));
    had_line_end = end < text.data() + text.size();
    break;
  }
  return chosen_delimiter(scan, had_line_end);
}

namespace {

// Ends a line that came in parts: counts it, and warns when it has too few
// fields.
void take_long_line_end(Collector& c, LongLine& line) {
  ++c.line_number;
  if (end_long_line(line, c.values))
    warn_short_line(c);
}

}  // namespace

void collect_values(InputFile& file, Delimiter delimiter, uint64_t index, const Report& report,
                    ValueStore& values, size_t block_size, size_t long_line, Kernel kernel) {
  file.rewind();
  Progress progress;
  report_step_started(report, progress, messages::kReadingTheColumn, input_size(file));
  LineReader reader(file, block_size, long_line, &progress);
  Collector collector{delimiter, index, report, values, 0, {}};
  std::string_view run;
  char sep = separator_char(delimiter);
  LongLine long_line_state = start_long_line(delimiter, index);
  bool in_long_line = false;
  // The warnings of each run of lines go out before the next is read, and
  // before a failure or an interrupt passes on (its message comes after them).
  auto take_all_lines = [&]<typename V>() {
    while (next_lines(reader, &run, collector.line_number)) {
      flush_warnings(collector.warnings, report);
      if (reader.in_long_line()) {
        // Too long to hold whole: only its field's bytes are kept.
        if (!in_long_line)
          long_line_state = start_long_line(delimiter, index);
        in_long_line = true;
        take_long_line_part(long_line_state, run, values);
        continue;
      }
      if (in_long_line) {
        // The run begins with the rest of the long line.
        const char* end = run.data() + run.size();
        const char* line_end = find_line_end(run.data(), end);
        take_long_line_part(
            long_line_state,
            std::string_view(run.data(), static_cast<size_t>(line_end - run.data())), values);
        take_long_line_end(collector, long_line_state);
        in_long_line = false;
        const char* next = line_end;
        if (next < end)
          next = after_line_end(next, end);
        run = std::string_view(next, static_cast<size_t>(end - next));
        if (run.empty())
          continue;
      }
      if (delimiter == Delimiter::kRuns)
        take_run_separated_lines<V>(collector, run);
      else
        take_separated_lines<V>(collector, run, sep);
    }
    if (in_long_line)  // it ended with the file
      take_long_line_end(collector, long_line_state);
    flush_warnings(collector.warnings, report);
  };
  try {
    with_kernel(kernel, take_all_lines);
  } catch (...) {
    flush_warnings(collector.warnings, report);
    throw;  // the next output erases the progress line
  }
  report_step_ended(report, progress);
}

Delimiter read_first_pass(const Folder& folder, const std::string& input_path,
                          std::optional<InputFile>& file, const Report& report, size_t long_line) {
  file.emplace(folder, input_path);
  // Only a first line of a good part of the file takes long enough to show.
  Progress progress;
  report_step_started(report, progress, messages::kChoosingTheSeparator, input_size(*file));
  Delimiter delimiter = read_delimiter(*file, long_line, &progress);
  report_step_ended(report, progress);
  return delimiter;
}

ValueStore read_second_pass(InputFile& file, Delimiter delimiter, const ColumnIndex& column,
                            const std::string& input_path, const Report& report, size_t long_line) {
  ValueStore values;
  try {
    collect_values(file, delimiter, column.index, report, values, long_line, long_line);
    file.close();
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(messages::values_outgrew_memory(column.number, input_path));
  }
  return values;
}

}  // namespace brindlecast
