#include "convert/extract_column.h"

#include <charconv>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#include <exception>
#include <string_view>

#include "convert/line_reader.h"
#include "convert/text.h"
#include "dialogue/message.h"

namespace {

// Whether `text` may start or end with white space, judged by one byte: an
// ASCII byte up to the space, a byte that can lead a non-ASCII white-space
// character (C2, E1 to E3), or a byte that can end one (80 to 8A, 9F, A0,
// A8, A9, AF). Anything else rules white space out at that end.
inline bool may_start_white(unsigned char b) {
  return b <= 0x20 || b == 0xC2 || (b >= 0xE1 && b <= 0xE3);
}
inline bool may_end_white(unsigned char b) {
  return b <= 0x20 || (b >= 0x80 && b <= 0x8A) || b == 0x9F || b == 0xA0 || b == 0xA8 ||
         b == 0xA9 || b == 0xAF;
}
inline bool may_need_trim(std::string_view text) {
  return text.empty() || may_start_white(static_cast<unsigned char>(text.front())) ||
         may_end_white(static_cast<unsigned char>(text.back()));
}

// Trims `text`, answering the common case (no white space at either end)
// without decoding anything.
inline std::string_view quick_trim(std::string_view text) {
  return may_need_trim(text) ? trim(text) : text;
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

// What the second pass needs while it goes through the lines.
struct Collector {
  Delimiter delimiter;
  uint64_t index;
  std::ostream& out;
  ValueStore& values;
  uint64_t line_number;  // of the line last taken
};

// Takes one line by the rules as they are written: trim the line, split it,
// take the field, trim it, keep it when not empty.
void take_line(Collector& c, std::string_view raw) {
  ++c.line_number;
  std::string_view line = quick_trim(raw);
  if (line.empty())
    return;
  std::optional<std::string_view> field = field_at(line, c.delimiter, c.index);
  if (!field) {
    print_short_line_warning(c.out, c.line_number);
    return;
  }
  std::string_view value = quick_trim(*field);
  if (!value.empty())
    append_value(c.values, value);
}

// Bit i of `*seps` tells whether p[i] is `sep`, bit i of `*ends` whether it
// is a CR or an LF, for the 64 bytes from p (all of which must be readable).
inline void classify_64(const char* p, char sep, uint64_t* seps, uint64_t* ends) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i s = _mm_set1_epi8(sep);
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  uint64_t sep_bits = 0, end_bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    uint64_t sm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s)));
    uint64_t em = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    sep_bits |= sm << (16 * i);
    end_bits |= em << (16 * i);
  }
  *seps = sep_bits;
  *ends = end_bits;
#else
  uint64_t sep_bits = 0, end_bits = 0;
  for (int i = 0; i < 64; ++i) {
    sep_bits |= uint64_t{p[i] == sep} << i;
    end_bits |= uint64_t{p[i] == '\n' || p[i] == '\r'} << i;
  }
  *seps = sep_bits;
  *ends = end_bits;
#endif
}

// Takes one line split by a single-character separator, given where the
// scan found the field at `c.index`: it starts at `field` (nullptr when the
// line has too few separators) and ends at `field_end` (nullptr when no
// separator follows it). `seps` separators were seen up to there. The scan
// saw the raw line; trimming the line first can change its fields only when
// white space stands at either end, and never moves a comma, so only such
// lines go the way of take_line.
inline void take_scanned_line(Collector& c, const char* line, const char* line_end,
                              const char* field, const char* field_end, uint64_t seps) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  if (c.delimiter != Delimiter::kComma && may_need_trim(raw)) {
    take_line(c, raw);
    return;
  }
  ++c.line_number;
  if (field == nullptr) {
    // Too few fields, unless the line is blank (possible only without a
    // comma in it).
    if (seps > 0 || !quick_trim(raw).empty())
      print_short_line_warning(c.out, c.line_number);
    return;
  }
  std::string_view value =
      quick_trim(std::string_view(field, static_cast<size_t>((field_end ? field_end : line_end) - field)));
  if (!value.empty())
    append_value(c.values, value);
}

// Takes every line of `run` (whole lines, as next_lines hands them out).
// The bytes are classified 64 at a time into separators and line ends, and
// only those bytes are visited: the separators of a line up to the end of
// the field wanted, then its line end.
void take_lines(Collector& c, std::string_view run) {
  const char* begin = run.data();
  const char* end = begin + run.size();
  char sep = c.delimiter == Delimiter::kComma ? ',' : c.delimiter == Delimiter::kTab ? '\t' : ' ';
  bool split_here = c.delimiter != Delimiter::kRuns;
  const uint64_t index = c.index;

  const char* line = begin;
  uint64_t seps_seen = 0;
  const char* field = index == 0 ? line : nullptr;
  const char* field_end = nullptr;
  for (const char* block = begin; block < end; block += 64) {
    uint64_t seps, ends;
    classify_64(block, sep, &seps, &ends);
    if (end - block < 64) {
      uint64_t in_run = (uint64_t{1} << (end - block)) - 1;
      seps &= in_run;
      ends &= in_run;
    }
    if (!split_here)
      seps = 0;
    uint64_t todo = field_end == nullptr ? (seps | ends) : ends;
    while (todo != 0) {
      int i = __builtin_ctzll(todo);
      const char* p = block + i;
      todo &= todo - 1;
      if ((ends >> i) & 1) {
        if (*p == '\n' && p == line && p > begin && p[-1] == '\r') {
          ++line;  // the LF of a CR LF
        } else {
          if (split_here)
            take_scanned_line(c, line, p, field, field_end, seps_seen);
          else
            take_line(c, std::string_view(line, static_cast<size_t>(p - line)));
          line = p + 1;
        }
        seps_seen = 0;
        field = index == 0 ? line : nullptr;
        if (field_end != nullptr) {
          field_end = nullptr;
          todo |= seps & (~uint64_t{1} << i);  // this line's separators, after p
        }
      } else if (++seps_seen == index) {
        field = p + 1;
      } else if (field != nullptr) {
        field_end = p;
        todo &= ends;  // the rest of this line does not matter
      }
    }
  }
  if (line < end) {  // the last line of the file, without a line end
    if (split_here)
      take_scanned_line(c, line, end, field, field_end, seps_seen);
    else
      take_line(c, std::string_view(line, static_cast<size_t>(end - line)));
  }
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
                    std::ostream& out, ValueStore& values, size_t block_size) {
  LineReader reader(path, block_size);
  Collector collector{delimiter, index, out, values, 0};
  std::string_view run;
  while (next_lines(reader, &run)) {
    take_lines(collector, run);
    reader.line_number = collector.line_number;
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
