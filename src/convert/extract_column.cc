#include "convert/extract_column.h"

#include <charconv>
#include <exception>
#include <string_view>

#include "convert/line_reader.h"
#include "convert/text.h"
#include "dialogue/message.h"

namespace {

// Trims `text`, answering the common case (ASCII, no white space at either
// end) without decoding anything.
inline std::string_view quick_trim(std::string_view text) {
  if (!text.empty()) {
    unsigned char first = static_cast<unsigned char>(text.front());
    unsigned char last = static_cast<unsigned char>(text.back());
    if (first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80)
      return text;
  }
  return trim(text);
}

void print_short_line_warning(std::ostream& out, uint64_t line_number) {
  static constexpr std::string_view kBefore = "⚠️ Line ";
  static constexpr std::string_view kAfter = " has fewer columns than expected. Skipped.";
  char text[kBefore.size() + 20 + kAfter.size()];
  char* p = text;
  p = std::copy(kBefore.begin(), kBefore.end(), p);
  p = std::to_chars(p, p + 20, line_number).ptr;
  p = std::copy(kAfter.begin(), kAfter.end(), p);
  print_message(out, std::string_view(text, static_cast<size_t>(p - text)));
}

}  // namespace

std::string read_sample(const std::string& path) {
  // A small block: this pass needs nothing beyond the first line end.
  LineReader reader(path, size_t{1} << 16);
  std::string sample;
  std::string_view line;
  bool had_line_end = false;
  if (next_line(reader, &line, &had_line_end)) {
    sample.assign(line);
    if (had_line_end)
      sample.push_back('\n');
  }
  reader.file.close();
  return sample;
}

void collect_values(const std::string& path, Delimiter delimiter, uint64_t index,
                    std::ostream& out, ValueStore& values) {
  LineReader reader(path);
  std::string_view raw;
  bool had_line_end;
  while (next_line(reader, &raw, &had_line_end)) {
    std::string_view line = quick_trim(raw);
    if (line.empty())
      continue;
    std::optional<std::string_view> field = field_at(line, delimiter, index);
    if (!field) {
      print_short_line_warning(out, reader.line_number);
      continue;
    }
    std::string_view value = quick_trim(*field);
    if (!value.empty())
      append_value(values, value);
  }
  reader.file.close();
}

std::optional<ValueStore> extract_column(const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out) {
  Delimiter delimiter;
  try {
    delimiter = choose_delimiter(read_sample(input_path));
  } catch (const std::exception& e) {
    print_message(out, std::string("❌ Failed to read file: ") + e.what());
    return std::nullopt;
  }
  ValueStore values;
  try {
    collect_values(input_path, delimiter, column.index, out, values);
  } catch (const std::exception& e) {
    values = ValueStore();  // drop what was gathered before the message
    print_message(out, std::string("❌ Error reading input file: ") + e.what());
    return std::nullopt;
  }
  if (values.value_count == 0) {
    print_message(out, "⚠️ No valid data found in selected column.");
    return std::nullopt;
  }
  return values;
}
