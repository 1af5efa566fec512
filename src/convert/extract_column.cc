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

Delimiter read_delimiter(InputFile& file, size_t long_line, const StepUnderWay* step) {
  // Small blocks: this pass needs nothing beyond the first line end.
  LineReader reader(file, std::min(size_t{1} << 16, long_line), long_line, step);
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

// Route 1 of collect_values: a line too long to hold whole, taken in parts
// as the reader hands them out, by the long-line machines (long_line.h).
struct LongLineRoute {
  LongLine line;
  bool open = false;  // a line has begun and not ended yet
};

// Takes the next part of a long line, the first one beginning it.
void take_long_part(LongLineRoute& route, Collector& c, std::string_view part) {
  if (!route.open)
    route.line = start_long_line(c.delimiter, c.index);
  route.open = true;
  take_long_line_part(route.line, part, c.values);
}

// Ends the open long line: counts it, and warns when it has too few fields.
void end_long(LongLineRoute& route, Collector& c) {
  ++c.line_number;
  if (end_long_line(route.line, c.values))
    warn_short_line(c);
  route.open = false;
}

// Ends the open long line with its rest, which `run` begins with; returns
// the whole lines after it.
std::string_view end_long_in_run(LongLineRoute& route, Collector& c, std::string_view run) {
  const char* end = run.data() + run.size();
  const char* line_end = find_line_end(run.data(), end);
  take_long_line_part(route.line,
                      std::string_view(run.data(), static_cast<size_t>(line_end - run.data())),
                      c.values);
  end_long(route, c);
  const char* next = line_end < end ? after_line_end(line_end, end) : line_end;
  return std::string_view(next, static_cast<size_t>(end - next));
}

}  // namespace

// Every line takes one of five routes, each applying the field rule (field_rule.h):
// 1. too long to hold whole, in parts as they come: the long-line machines (long_line.h);
// 2. by a character, under 63 bytes, ends plain (any, by a comma): take_separated_lines_in_blocks;
// 3. at runs, ASCII, 1 to 62 bytes, ends plain: take_run_separated_lines_in_blocks;
// 4. other lines, their field in sight: take_other_separated_line, or by events at runs;
// 5. what the scanners cannot judge: the rules on the line held whole (take_line_by_rules).
// Routes 2 to 5 are line_scan.h's (take_whole_lines), which says more of each.
void collect_values(InputFile& file, Delimiter delimiter, uint64_t index, const Report& report,
                    ValueStore& values, size_t block_size, size_t long_line, Kernel kernel) {
  file.rewind();
  StepUnderWay step = report_step_started(report, messages::kReadingTheColumn, input_size(file));
  LineReader reader(file, block_size, long_line, &step);
  Collector collector{delimiter, index, report, values, 0, {}};
  LongLineRoute long_route;
  // The warnings of each run of lines go out before the next is read, and
  // before a failure or an interrupt passes on (its message comes after them).
  auto take_all_lines = [&]<typename V>() {
    std::string_view run;
    while (next_lines(reader, &run, collector.line_number)) {
      flush_warnings(collector.warnings, report);
      if (reader.in_long_line()) {  // route 1
        take_long_part(long_route, collector, run);
        continue;
      }
      if (long_route.open)  // the run begins with the long line's rest
        run = end_long_in_run(long_route, collector, run);
      if (!run.empty())  // routes 2 to 5
        take_whole_lines<V>(collector, run);
    }
    if (long_route.open)  // it ended with the file
      end_long(long_route, collector);
    flush_warnings(collector.warnings, report);
  };
  try {
    with_kernel(kernel, take_all_lines);
  } catch (...) {
    flush_warnings(collector.warnings, report);
    throw;  // no step end: the failure is what the caller shows next
  }
  report_step_ended(step);
}

Delimiter read_first_pass(const Folder& folder, const std::string& input_path,
                          std::optional<InputFile>& file, const Report& report, size_t long_line) {
  file.emplace(folder, input_path);
  // Only a first line of a good part of the file takes long enough to show.
  StepUnderWay step =
      report_step_started(report, messages::kChoosingTheSeparator, input_size(*file));
  Delimiter delimiter = read_delimiter(*file, long_line, &step);
  report_step_ended(step);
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
