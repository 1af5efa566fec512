// Column extraction over a file held in memory: strict UTF-8 decoding, line
// splitting (line by line and in runs of lines, also through tiny read
// blocks, so that line ends and multi-byte characters fall across block
// edges), the choice of the separator, the
// fields of every line and the collected values, all compared with the
// plain reference versions in reference.h.
//
// Lines longer than a tiny size also go the way of long lines, in parts,
// and must give the same.
//
// Input: byte 0 picks the column (mostly 0..7, sometimes one no line has),
// byte 1 the block size of the line reader (1..64, low bits) and the size
// above which lines come in parts (1..4, high bits), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/text.h"
#include "base/utf8.h"
#include "convert/delimiter.h"
#include "convert/extract_column.h"
#include "convert/field_rule.h"
#include "convert/line_reader.h"
#include "convert/value_store.h"
#include "dialogue/file_steps.h"
#include "memory_file.h"
#include "next_line.h"
#include "read_sample.h"
#include "reference.h"
#include "stored_values.h"

using namespace brindlecast;

namespace {

const MemoryFile& input_file() {
  static const MemoryFile file = make_memory_file("input");
  return file;
}

Delimiter real_delimiter(ref::Separator s) {
  switch (s) {
    case ref::Separator::kComma:
      return Delimiter::kComma;
    case ref::Separator::kTab:
      return Delimiter::kTab;
    case ref::Separator::kSpace:
      return Delimiter::kSpace;
    case ref::Separator::kRuns:
      return Delimiter::kRuns;
  }
  return Delimiter::kSpace;
}

std::string warning(size_t line_number) {
  return "⚠️ Line " + std::to_string(line_number) +
         " has fewer columns than expected. Skipped.\n";
}

std::string hex_byte(unsigned char b) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 15];
}

// What the reference expects of one file and column.
struct Expected {
  std::vector<ref::Line> lines;
  long bad_line = -1;     // 0-based index of the first line that is not UTF-8
  size_t bad_offset = 0;  // file offset of the first ill-formed sequence
  std::string sample;     // valid only when line 0 is valid
  ref::Separator separator = ref::Separator::kSpace;
  std::string warnings;  // for the lines before bad_line
  std::vector<std::string> values;
};

Expected expect(std::string_view file, uint64_t index) {
  Expected e;
  e.lines = ref::split_lines(file);
  bool file_ok = ref::decode(file, &e.bad_offset).has_value();
  for (size_t i = 0; i < e.lines.size(); ++i) {
    if (!ref::decode(e.lines[i].bytes)) {
      e.bad_line = static_cast<long>(i);
      break;
    }
  }
  ref::check(file_ok == (e.bad_line < 0), "reference: file and line decoding disagree");
  if (e.bad_line == 0)
    return e;
  if (!e.lines.empty())
    e.sample = e.lines[0].bytes + (e.lines[0].had_line_end ? "\n" : "");
  e.separator = ref::choose_separator(*ref::decode(e.sample));
  for (size_t i = 0; i < e.lines.size(); ++i) {
    if (static_cast<long>(i) == e.bad_line)
      break;
    std::u32string line = ref::trim(*ref::decode(e.lines[i].bytes));
    if (line.empty())
      continue;
    std::vector<std::u32string> fields = ref::split_fields(line, e.separator);
    if (index >= fields.size()) {
      e.warnings += warning(i + 1);
      continue;
    }
    std::u32string value = ref::trim(fields[index]);
    if (!value.empty())
      e.values.push_back(ref::encode(value));
  }
  return e;
}

// The description of a decoding failure names the line, the offsets in the
// line and in the file, and the byte where the ill-formed sequence starts;
// or, for a file that starts with a UTF-16 or UTF-32 byte-order mark, that.
void check_decode_error(const std::string& what, const Expected& e, std::string_view file) {
  using namespace std::string_view_literals;
  std::string_view head = file.substr(0, 4);
  if (head.starts_with("\xFF\xFE"sv) || head.starts_with("\xFE\xFF"sv) ||
      head.starts_with("\0\0\xFE\xFF"sv)) {
    ref::check(what.find("the file starts with a ") != std::string::npos,
               "byte-order mark description", what);
    return;
  }
  size_t line_start = file.substr(0, e.bad_offset).find_last_of("\r\n");
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::string needle = "invalid UTF-8 in line " + std::to_string(e.bad_line + 1) +
                       " at byte offset " + std::to_string(e.bad_offset - line_start) +
                       " of the line, " + std::to_string(e.bad_offset) + " of the file (byte " +
                       hex_byte(static_cast<unsigned char>(file[e.bad_offset])) + "): ";
  ref::check(what.find(needle) != std::string::npos, "decode error description",
             what + "\nwanted: " + needle);
}

// The line reader with a tiny block hands out exactly the reference lines,
// and fails exactly at the first line that is not UTF-8.
void check_line_reader(const Expected& e, std::string_view file, size_t block) {
  InputFile in(input_file().path);
  LineReader reader(in, block);
  LineByLine lines(reader);
  for (size_t i = 0;; ++i) {
    std::string_view line;
    bool had_line_end = false;
    bool got;
    try {
      got = next_line(lines, &line, &had_line_end);
    } catch (const DecodeError& error) {
      ref::check(static_cast<long>(i) == e.bad_line, "line reader failed at the wrong line",
                 "line " + std::to_string(i + 1) + ": " + error.what());
      check_decode_error(error.what(), e, file);
      return;
    }
    if (!got) {
      ref::check(e.bad_line < 0, "line reader missed ill-formed UTF-8");
      ref::check(i == e.lines.size(), "line reader gave too few lines");
      return;
    }
    ref::check(i < e.lines.size() && static_cast<long>(i) != e.bad_line,
               "line reader gave a line too many");
    ref::check(line == e.lines[i].bytes, "line bytes differ", "line " + std::to_string(i + 1));
    ref::check(had_line_end == e.lines[i].had_line_end, "line end flag differs");
    ref::check(lines.line_number == i + 1, "line number differs");
  }
}

// The same through next_lines: runs of whole lines, all well-formed, readable
// for kPadding bytes past their end, never splitting a CR LF, and parts of
// lines longer than `long_line` (well-formed, no line end); joined and split
// again they give the reference lines, up to the first line that is not
// UTF-8.
void check_line_runs(const Expected& e, std::string_view file, size_t block, size_t long_line) {
  InputFile in(input_file().path);
  LineReader reader(in, block, long_line);
  std::vector<ref::Line> lines;
  std::string start;  // of a line that comes in parts
  bool in_parts = false;
  while (true) {
    std::string_view run;
    bool got;
    try {
      got = next_lines(reader, &run, lines.size());
    } catch (const DecodeError& error) {
      ref::check(static_cast<long>(lines.size()) == e.bad_line, "runs failed at the wrong line",
                 error.what());
      check_decode_error(error.what(), e, file);
      break;
    }
    if (!got) {
      ref::check(e.bad_line < 0, "runs missed ill-formed UTF-8");
      if (in_parts)  // the last line, ended by the end of the file
        lines.push_back({start, false});
      break;
    }
    ref::check(!run.empty() && ref::decode(run).has_value(), "run empty or not UTF-8");
    volatile char past_end = run.data()[run.size() + LineReader::kPadding - 1];
    (void)past_end;
    if (reader.in_long_line()) {
      ref::check(run.find_first_of("\r\n") == std::string_view::npos, "part holds a line end");
      start += run;
      in_parts = true;
      continue;
    }
    bool last = reader.finished();
    ref::check(last || run.back() == '\n' || run.back() == '\r', "run ends inside a line");
    std::vector<ref::Line> split = ref::split_lines(start + std::string(run));
    start.clear();
    in_parts = false;
    lines.insert(lines.end(), split.begin(), split.end());
  }
  size_t want = e.bad_line < 0 ? e.lines.size() : static_cast<size_t>(e.bad_line);
  ref::check(lines.size() == want, "runs gave a different number of lines");
  for (size_t i = 0; i < want; ++i)
    ref::check(
        lines[i].bytes == e.lines[i].bytes && lines[i].had_line_end == e.lines[i].had_line_end,
        "runs: line differs", "line " + std::to_string(i + 1));
}

// Every field of every line, by position, and nothing past the last; and
// what the field rule makes of the line for the field at `index`.
void check_fields(const Expected& e, Delimiter delimiter, uint64_t index) {
  for (size_t i = 0; i < e.lines.size() && static_cast<long>(i) != e.bad_line; ++i) {
    std::u32string ref_line = ref::trim(*ref::decode(e.lines[i].bytes));
    std::string_view line = trim(e.lines[i].bytes);
    ref::check(line == ref::encode(ref_line), "trim differs", e.lines[i].bytes);
    FieldOfLine rule = field_of_line(e.lines[i].bytes, delimiter, index);
    if (line.empty()) {
      ref::check(rule.verdict == LineVerdict::kBlank, "blank line not blank", e.lines[i].bytes);
      continue;
    }
    std::vector<std::u32string> fields = ref::split_fields(ref_line, e.separator);
    std::string value = index < fields.size() ? ref::encode(ref::trim(fields[index])) : "";
    LineVerdict want = index >= fields.size() ? LineVerdict::kTooFewFields
                       : value.empty()        ? LineVerdict::kEmptyField
                                              : LineVerdict::kValue;
    ref::check(rule.verdict == want && rule.value == value, "field rule differs", e.lines[i].bytes);
    for (size_t k = 0; k <= fields.size(); ++k) {
      std::optional<std::string_view> field = field_at(line, delimiter, k);
      if (k == fields.size()) {
        ref::check(!field.has_value(), "field past the last one", std::string(line));
      } else {
        ref::check(field.has_value() && *field == ref::encode(fields[k]), "field differs",
                   std::string(line) + "\nfield " + std::to_string(k));
      }
    }
  }
}

void check_values(const ValueStore& store, const std::vector<std::string>& values) {
  ref::check(value_count(store) == values.size(), "number of values differs");
  std::vector<std::string> stored = stored_values(store);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& value = stored[i];
    ref::check(value == values[i], "value differs", value + "\nwanted: " + values[i]);
    ref::check(!value.empty() && ref::is_trimmed(value), "value empty or untrimmed", value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  uint64_t index = data[0] < 240 ? data[0] % 8 : UINT64_MAX - (data[0] - 240);
  size_t block = 1 + data[1] % 64;
  size_t long_line = 1 + data[1] / 64;
  std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
  set_content(input_file(), file);
  const std::string& path = input_file().path;
  Expected e = expect(file, index);

  check_line_reader(e, file, block);
  check_line_runs(e, file, block, SIZE_MAX);
  check_line_runs(e, file, block, long_line);

  // First pass.
  std::string sample;
  try {
    sample = read_sample(path);
    ref::check(e.bad_line != 0, "first pass accepted an ill-formed first line");
  } catch (const DecodeError& error) {
    ref::check(e.bad_line == 0, "first pass failed on a well-formed first line", error.what());
    check_decode_error(error.what(), e, file);
  }
  // The same choice, or the same failure, from the first line in parts.
  try {
    InputFile in(path);
    Delimiter in_parts = read_delimiter(in, long_line);
    ref::check(e.bad_line != 0 && in_parts == choose_delimiter(sample),
               "first pass in parts chose otherwise", sample);
  } catch (const DecodeError& error) {
    ref::check(e.bad_line == 0, "first pass in parts failed on a well-formed first line",
               error.what());
    check_decode_error(error.what(), e, file);
  }
  std::ostringstream whole_out;
  ColumnIndex column;
  column.index = index;
  std::optional<ValueStore> result = extract_column(path, column, whole_out);
  // Lines in parts: the same messages and values.
  std::ostringstream parts_out;
  std::optional<ValueStore> in_parts = extract_column(path, column, parts_out, nullptr, long_line);
  ref::check(parts_out.str() == whole_out.str(), "lines in parts: output differs",
             parts_out.str() + "\nwanted: " + whole_out.str());
  ref::check(in_parts.has_value() == result.has_value() &&
                 (!result || stored_values(*in_parts) == stored_values(*result)),
             "lines in parts: values differ");
  if (e.bad_line == 0) {
    ref::check(!result && whole_out.str().rfind("❌ Failed to read file: ", 0) == 0 &&
                   whole_out.str().find('\n') == whole_out.str().size() - 1,
               "first-pass failure message", whole_out.str());
    check_decode_error(whole_out.str(), e, file);
    return 0;
  }
  ref::check(sample == e.sample, "sample differs");
  Delimiter delimiter = choose_delimiter(sample);
  ref::check(delimiter == real_delimiter(e.separator), "separator differs", sample);
  check_fields(e, delimiter, index);

  // The second pass and the UTF-8 check with each vector instruction set
  // this machine runs, in blocks of the size drawn.
  Utf8Problem best_problem;
  size_t best_valid = validate_utf8(file.data(), file.size(), true, &best_problem);
  ref::check((best_valid == file.size()) == (e.bad_line < 0), "UTF-8 check", std::string(file));
  for (Kernel kernel : supported_kernels()) {
    Utf8Problem problem;
    size_t valid = validate_utf8(file.data(), file.size(), true, &problem, kernel);
    ref::check(valid == best_valid && (valid == file.size() || (problem.what == best_problem.what &&
                                                                problem.byte == best_problem.byte)),
               "UTF-8 check differs by kernel", kernel_name(kernel));
    std::ostringstream out;
    Progress progress;  // never shown: the stream is no terminal
    ValueStore values;
    bool failed = false;
    try {
      InputFile in(path);
      collect_values(in, delimiter, index, report_on(out, progress), values, block, kLongLine,
                     kernel);
    } catch (const DecodeError&) {
      failed = true;
    }
    ref::check(failed == (e.bad_line > 0), "second pass failure by kernel", kernel_name(kernel));
    ref::check(out.str() == e.warnings, "warnings by kernel", kernel_name(kernel));
    if (!failed)
      check_values(values, e.values);
  }

  // Second pass, through the whole step: the warnings in file order, then
  // its closing message or the values.
  std::string want = e.warnings;
  if (e.bad_line > 0) {
    ref::check(!result, "values handed on after a read failure");
    std::string rest = whole_out.str().substr(std::min(want.size(), whole_out.str().size()));
    ref::check(whole_out.str().compare(0, want.size(), want) == 0 &&
                   rest.rfind("❌ Error reading input file: ", 0) == 0 &&
                   rest.find('\n') == rest.size() - 1,
               "second-pass failure message", whole_out.str());
    check_decode_error(rest, e, file);
  } else if (e.values.empty()) {
    ref::check(!result, "values handed on for an empty column");
    ref::check(whole_out.str() == want + "⚠️ No valid data found in selected column.\n",
               "no-data message", whole_out.str());
  } else {
    ref::check(result.has_value() && whole_out.str() == want, "step output", whole_out.str());
    check_values(*result, e.values);
  }
  return 0;
}
