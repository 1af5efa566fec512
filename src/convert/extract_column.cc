#include "convert/extract_column.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "convert/line_reader.h"
#include "convert/long_line.h"
#include "convert/warning_batch.h"
#include "base/byte_masks.h"
#include "base/text.h"
#include "base/message.h"

namespace {

// Whether trimming would change `text`.
inline bool has_white_space_at_ends(std::string_view text) {
  return starts_with_white_space(text) || ends_with_white_space(text);
}

// Trims `text`, answering the common case (no white space at either end)
// without decoding anything.
inline std::string_view quick_trim(std::string_view text) {
  return has_white_space_at_ends(text) ? trim(text) : text;
}

// What the second pass needs while it goes through the lines.
struct Collector {
  Delimiter delimiter;
  uint64_t index;
  std::ostream& out;
  ValueStore& values;
  uint64_t line_number = 0;  // of the line last taken
  WarningBatch warnings;     // printed to `out` before anything else is
};

// Warns that the line last taken has too few fields. This and take_line are
// kept out of the scanning loops: inlined, they crowd its registers.
[[gnu::noinline]] void warn_short_line(Collector& c) {
  add_short_line_warning(c.warnings, c.out, c.line_number);
}

// Takes one line by the rules as they are written: trim the line, split it,
// take the field, trim it, keep it when not empty.
[[gnu::noinline]] void take_line(Collector& c, std::string_view raw) {
  ++c.line_number;
  std::string_view line = quick_trim(raw);
  if (line.empty())
    return;
  std::optional<std::string_view> field = field_at(line, c.delimiter, c.index);
  if (!field) {
    warn_short_line(c);
    return;
  }
  std::string_view value = quick_trim(*field);
  if (!value.empty())
    append_value(c.values, value);
}

// Bit i of `*seps` tells whether p[i] is `sep`, bit i of `*ends` whether it
// is a CR or an LF, for the 64 bytes from p (all of which must be readable).
template <typename V>
inline void classify_64(const char* p, char sep, uint64_t* seps, uint64_t* ends) {
  auto bytes = V::template Bytes<64>::load(p);
  *seps = bytes.equal(sep);
  *ends = bytes.equal('\n', '\r');
}

// Takes one line split by a single-character separator, given where the
// scan found the field at `c.index`: it starts at `field` (nullptr when the
// line has too few separators) and ends at `field_end` (nullptr when no
// separator follows it); `has_separator` tells whether the line holds one.
// The scan saw the raw line; trimming the line first can change its fields
// only when white space stands at either end, and never moves a comma, so
// only such lines go the way of take_line.
inline void take_scanned_line(Collector& c, const char* line, const char* line_end,
                              const char* field, const char* field_end, bool has_separator) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  if (c.delimiter != Delimiter::kComma && has_white_space_at_ends(raw)) {
    take_line(c, raw);
    return;
  }
  ++c.line_number;
  if (field == nullptr) {
    // Too few fields, unless the line is blank (possible only without a
    // comma in it).
    if (has_separator || !quick_trim(raw).empty())
      warn_short_line(c);
    return;
  }
  const char* value_end = field_end != nullptr ? field_end : line_end;
  std::string_view value =
      quick_trim(std::string_view(field, static_cast<size_t>(value_end - field)));
  if (!value.empty())
    append_padded_value(c.values, value);
}

// The bits of the 64 bytes from `block` that lie before `end` (block < end).
inline uint64_t bytes_before(const char* block, const char* end) {
  return end - block < 64 ? (uint64_t{1} << (end - block)) - 1 : ~uint64_t{0};
}

// The separator and line-end masks of one block of 64 bytes of a run; all
// zero past the run's end.
struct BlockMasks {
  uint64_t seps = 0;
  uint64_t ends = 0;
};

template <typename V>
inline BlockMasks classify_block(const char* block, const char* end, char sep) {
  BlockMasks m;
  if (block >= end)
    return m;
  classify_64<V>(block, sep, &m.seps, &m.ends);
  uint64_t in_run = bytes_before(block, end);
  m.seps &= in_run;
  m.ends &= in_run;
  return m;
}

// Takes every line of `run` (whole lines, as next_lines hands them out),
// split by a single-character separator. The bytes are classified into
// separators and line ends 64 at a time, and each line is split with a few
// bit operations on the masks of the 64 bytes from its start (pieced
// together from two blocks): its end is the first line-end bit, its field
// lies after the separators before it. Lines of 64 bytes or more go the way
// of take_line.
template <typename V>
void take_lines_split_at(Collector& c, std::string_view run, char sep) {
  const char* p = run.data();
  const char* const end = p + run.size();
  const uint64_t index = c.index;
  const char* block = p;  // `now` holds the masks of the block here, `next` of the one after
  BlockMasks now = classify_block<V>(block, end, sep);
  BlockMasks next = classify_block<V>(block + 64, end, sep);
  while (p < end) {
    size_t skip = static_cast<size_t>(p - block);
    if (skip >= 64) {
      block += 64;
      now = next;
      if (skip >= 128) {  // after a long line
        block = p;
        now = classify_block<V>(block, end, sep);
      }
      next = classify_block<V>(block + 64, end, sep);
      continue;
    }
    // The 64 bytes from p: bit i stands for p[i].
    uint64_t line_ends = now.ends, seps = now.seps;
    if (skip > 0) {
      line_ends = (line_ends >> skip) | (next.ends << (64 - skip));
      seps = (seps >> skip) | (next.seps << (64 - skip));
    }
    // A line of 64 bytes or more (or the last one, without a line end)
    // has only its start in view.
    bool in_view = line_ends != 0;
    size_t length = in_view ? static_cast<size_t>(first_bit(line_ends)) : 64;
    uint64_t line_seps = in_view ? seps & ((uint64_t{1} << length) - 1) : seps;
    uint64_t left = line_seps;
    const char* field = nullptr;
    const char* field_end = nullptr;
    if (index == 0) {
      field = p;
    } else {
      left = V::drop_low_bits(left, index - 1);  // the separators before the field's
      if (left != 0) {
        field = p + first_bit(left) + 1;
        left &= left - 1;
      }
    }
    if (field != nullptr && left != 0)
      field_end = p + first_bit(left);
    if (!in_view) {
      const char* line_end = find_line_end(p + std::min<ptrdiff_t>(64, end - p), end);
      if (field_end != nullptr)  // the field lies in view all the same
        take_scanned_line(c, p, line_end, field, field_end, true);
      else
        take_line(c, std::string_view(p, static_cast<size_t>(line_end - p)));
      p = line_end + 1;
      p += (*line_end == '\r') & (*p == '\n');  // as below
      continue;
    }
    const char* line_end = p + length;
    take_scanned_line(c, p, line_end, field, field_end, line_seps != 0);
    // Over the LF of a CR LF (never the first byte of the next run), without
    // a branch: files that mix line ends mix them at random. Past the run's
    // end these read its padding, and stepping further only ends the loop.
    p = line_end + 1;
    p += (*line_end == '\r') & (*p == '\n');
  }
}

// Bit i of `*ws` tells whether p[i] is ASCII white space other than CR and
// LF, of `*ends` whether it is a CR or an LF, of `*high` whether it is from
// 0x80 on (part of a non-ASCII character), for the 64 bytes from p.
template <typename V>
inline void classify_runs_64(const char* p, uint64_t* ws, uint64_t* ends, uint64_t* high) {
  // ASCII white space is two ranges, 09 to 0D (CR and LF among them) and
  // 1C to 20.
  auto bytes = V::template Bytes<64>::load(p);
  *ends = bytes.equal('\n', '\r');
  *ws = (bytes.in_range(0x09, 0x0D) | bytes.in_range(0x1C, 0x20)) & ~*ends;
  *high = bytes.high();
}

// Takes one line split at runs of white space, given where the scan found
// the field at `c.index` (`field` nullptr: too few fields; `field_end`
// nullptr: no run follows it). Lines the scan cannot judge (non-ASCII bytes,
// white space at either end, empty) go the way of take_line.
inline void take_runs_line(Collector& c, const char* line, const char* line_end,
                           const char* field, const char* field_end, bool has_non_ascii) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  if (has_non_ascii || raw.empty() || has_white_space_at_ends(raw)) {
    take_line(c, raw);
    return;
  }
  ++c.line_number;
  if (field == nullptr) {
    warn_short_line(c);
    return;
  }
  // Not empty, and no white space at its ends.
  size_t size = static_cast<size_t>((field_end != nullptr ? field_end : line_end) - field);
  append_padded_value(c.values, std::string_view(field, size));
}

// Takes every line of `run` (whole lines), split at runs of white space,
// whatever their length. Lines of ASCII text that need no trimming are
// split here: the bytes are classified 64 at a time, and the runs of two or
// more white-space bytes are found by shifting those bits; only the second
// byte of each run (the field before it ends), the byte after each run (the
// next field starts) and line ends are visited. Lines with non-ASCII bytes,
// which may hold non-ASCII white space, go the way of take_line.
template <typename V>
void take_lines_split_at_runs_by_events(Collector& c, std::string_view run) {
  const char* begin = run.data();
  const char* end = begin + run.size();
  const uint64_t index = c.index;

  const char* line = begin;
  uint64_t runs_seen = 0;
  const char* field = index == 0 ? line : nullptr;
  const char* field_end = nullptr;
  bool has_non_ascii = false;  // the line holds a byte from 0x80 on
  uint64_t previous_ws = 0;
  for (const char* block = begin; block < end; block += 64) {
    uint64_t ws, ends, high;
    classify_runs_64<V>(block, &ws, &ends, &high);
    uint64_t in_run = bytes_before(block, end);
    ws &= in_run;
    ends &= in_run;
    high &= in_run;
    uint64_t ws1 = (ws << 1) | (previous_ws >> 63);  // the byte before is white space
    uint64_t ws2 = (ws << 2) | (previous_ws >> 62);  // and the one before that
    previous_ws = ws;
    uint64_t second = ws & ws1 & ~ws2;  // the second byte of a run
    uint64_t after = ~ws & ws1 & ws2;   // the first byte after a run
    uint64_t events = second | after | high;
    uint64_t todo = (field_end == nullptr && !has_non_ascii) ? (events | ends) : ends;
    while (todo != 0) {
      int i = first_bit(todo);
      const char* p = block + i;
      uint64_t bit = uint64_t{1} << i;
      todo &= todo - 1;
      if (ends & bit) {
        if (*p == '\n' && p == line && p > begin && p[-1] == '\r') {
          ++line;  // the LF of a CR LF
        } else {
          take_runs_line(c, line, p, field, field_end, has_non_ascii);
          line = p + 1;
        }
        if (field_end != nullptr || has_non_ascii)
          todo |= events & (~uint64_t{1} << i);  // this line's events, after p
        runs_seen = 0;
        field = index == 0 ? line : nullptr;
        field_end = nullptr;
        has_non_ascii = false;
      } else if (high & bit) {
        has_non_ascii = true;
        todo &= ends;
      } else if (second & bit) {
        if (field != nullptr) {
          field_end = p - 1;
          todo &= ends;  // the rest of this line does not matter
        }
      } else if (++runs_seen == index) {
        field = p;
      }
    }
  }
  if (line < end)  // the last line of the file, without a line end
    take_runs_line(c, line, end, field, field_end, has_non_ascii);
}

// The masks of one block of 64 bytes for splitting at runs of white space
// (all zero past the run's end): line ends, non-ASCII bytes, the second
// byte of each run of two or more white-space bytes, the first byte after
// such a run; and the white-space bytes themselves, which the next block
// needs for runs that cross into it.
struct RunMasks {
  uint64_t ends = 0;
  uint64_t high = 0;
  uint64_t second = 0;
  uint64_t after = 0;
  uint64_t ws = 0;
};

// The masks of the block at `block`, given those white-space bits of the
// block before it (0 where a line starts at `block`).
template <typename V>
inline RunMasks classify_runs_block(const char* block, const char* end, uint64_t previous_ws) {
  RunMasks m;
  if (block >= end)
    return m;
  classify_runs_64<V>(block, &m.ws, &m.ends, &m.high);
  uint64_t in_run = bytes_before(block, end);
  m.ws &= in_run;
  m.ends &= in_run;
  m.high &= in_run;
  uint64_t ws1 = (m.ws << 1) | (previous_ws >> 63);  // the byte before is white space
  uint64_t ws2 = (m.ws << 2) | (previous_ws >> 62);  // and the one before that
  m.second = m.ws & ws1 & ~ws2;
  m.after = ~m.ws & ws1 & ws2 & in_run;
  return m;
}

// Takes every line of `run` (whole lines, as next_lines hands them out),
// split at runs of white space. As take_lines_split_at does for a
// separator, each line is split with a few bit operations on the masks of
// the 64 bytes from its start: its end is the first line-end bit, its field
// starts at the index-th byte after a run and ends where the next run
// starts. Lines that need more (non-ASCII bytes, which may hold non-ASCII
// white space; white space at either end; no line end in view) go the way
// of take_lines_split_at_runs_by_events, one line at a time.
template <typename V>
void take_lines_split_at_runs(Collector& c, std::string_view run) {
  const char* p = run.data();
  const char* const end = p + run.size();
  const uint64_t index = c.index;
  // A run starts at a line start: no white space comes before its first block.
  const char* block = p;  // `now` holds the masks of the block here, `next` of the one after
  RunMasks now = classify_runs_block<V>(block, end, 0);
  RunMasks next = classify_runs_block<V>(block + 64, end, now.ws);
  while (p < end) {
    size_t skip = static_cast<size_t>(p - block);
    if (skip >= 64) {
      block += 64;
      now = next;
      if (skip >= 128) {  // after a long line: p starts a line
        block = p;
        now = classify_runs_block<V>(block, end, 0);
      }
      next = classify_runs_block<V>(block + 64, end, now.ws);
      continue;
    }
    // The 64 bytes from p: bit i stands for p[i].
    auto from_p = [skip](uint64_t here, uint64_t after_it) {
      return skip == 0 ? here : (here >> skip) | (after_it << (64 - skip));
    };
    uint64_t line_ends = from_p(now.ends, next.ends);
    const char* line_end = line_ends != 0 ? p + first_bit(line_ends) : nullptr;
    uint64_t in_line = line_end != nullptr ? (uint64_t{1} << (line_end - p)) - 1 : 0;
    if (in_line == 0 || (from_p(now.high, next.high) & in_line) != 0 ||
        is_ascii_white_space(static_cast<unsigned char>(*p)) ||
        is_ascii_white_space(static_cast<unsigned char>(line_end[-1]))) {
      // No line end in view, an empty line, non-ASCII text or white space
      // at an end: the way for every kind of line, with this one alone.
      const char* next_line = find_line_end(line_end != nullptr ? line_end : p, end);
      if (next_line < end)
        next_line += 1 + (*next_line == '\r' && next_line + 1 < end && next_line[1] == '\n');
      take_lines_split_at_runs_by_events<V>(
          c, std::string_view(p, static_cast<size_t>(next_line - p)));
      p = next_line;
      continue;
    }
    ++c.line_number;
    const char* field = p;
    if (index > 0) {
      uint64_t starts = V::drop_low_bits(from_p(now.after, next.after) & in_line, index - 1);
      if (starts == 0) {
        warn_short_line(c);
        field = nullptr;
      } else {
        field = p + first_bit(starts);
      }
    }
    if (field != nullptr) {
      // The next run after the field's first byte; it starts a byte before
      // its second.
      uint64_t seconds = from_p(now.second, next.second) & in_line &
                         (~uint64_t{1} << (field - p));
      const char* field_end = seconds != 0 ? p + first_bit(seconds) - 1 : line_end;
      append_padded_value(c.values,
                          std::string_view(field, static_cast<size_t>(field_end - field)));
    }
    // Over the LF of a CR LF, as take_lines_split_at does.
    p = line_end + 1;
    p += (*line_end == '\r') & (*p == '\n');
  }
}

}  // namespace

Delimiter read_delimiter(InputFile& file, size_t long_line) {
  // Small blocks: this pass needs nothing beyond the first line end.
  LineReader reader(file, std::min(size_t{1} << 16, long_line), long_line);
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

void collect_values(InputFile& file, Delimiter delimiter, uint64_t index,
                    std::ostream& out, ValueStore& values, size_t block_size,
                    size_t long_line, Kernel kernel) {
  file.rewind();
  LineReader reader(file, block_size, long_line);
  Collector collector{delimiter, index, out, values, 0, {}};
  std::string_view run;
  char sep = separator_char(delimiter);
  LongLine long_line_state = start_long_line(delimiter, index);
  bool in_long_line = false;
  // The warnings of each run of lines go out before the next is read, and
  // before a failure or an interrupt passes on (its message comes after them).
  auto take_all_lines = [&]<typename V>() {
    while (next_lines(reader, &run, collector.line_number)) {
      flush_warnings(collector.warnings, out);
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
        take_long_line_part(long_line_state,
                            std::string_view(run.data(), static_cast<size_t>(line_end - run.data())),
                            values);
        take_long_line_end(collector, long_line_state);
        in_long_line = false;
        const char* next = line_end;
        if (next < end)
          next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
        run = std::string_view(next, static_cast<size_t>(end - next));
        if (run.empty())
          continue;
      }
      if (delimiter == Delimiter::kRuns)
        take_lines_split_at_runs<V>(collector, run);
      else
        take_lines_split_at<V>(collector, run, sep);
    }
    if (in_long_line)  // it ended with the file
      take_long_line_end(collector, long_line_state);
    flush_warnings(collector.warnings, out);
  };
  try {
    with_kernel(kernel, take_all_lines);
  } catch (...) {
    flush_warnings(collector.warnings, out);
    throw;
  }
}

std::optional<ValueStore> extract_column(const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out,
                                         FileIdentity* read_from, size_t long_line) {
  // One opening for both passes: the second reads the very file that the
  // first one chose the separator for, even if its path now names another.
  std::optional<InputFile> file;
  Delimiter delimiter;
  try {
    file.emplace(input_path);
    delimiter = read_delimiter(*file, long_line);
  } catch (const std::exception& e) {
    print_message(out, "❌ Failed to read file: " + shown_on(out, e.what()));
    return std::nullopt;
  }
  ValueStore values;
  try {
    try {
      collect_values(*file, delimiter, column.index, out, values, long_line, long_line);
      file->close();
    } catch (const std::bad_alloc&) {
      throw std::runtime_error("not enough memory to hold the values of column " +
                               column.number + " of " + input_path);
    }
  } catch (const std::exception& e) {
    values = ValueStore();  // drop what was gathered before the message
    print_message(out, "❌ Error reading input file: " + shown_on(out, e.what()));
    return std::nullopt;
  }
  if (read_from != nullptr)
    *read_from = file->identity;
  if (value_count(values) == 0) {
    print_message(out, "⚠️ No valid data found in selected column.");
    return std::nullopt;
  }
  return values;
}
