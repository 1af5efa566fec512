// The line scanners of the second pass: each takes a run of whole lines (as
// next_lines hands them out) and appends the field at the collector's index
// of every line to its values, warning of lines with too few fields. They
// see the bytes 64 at a time as masks (base/byte_masks.h), through one
// window on the blocks of a run, and are templates on the instruction set
// V so that with_kernel() compiles them for each.
#ifndef BRINDLECAST_CONVERT_LINE_SCAN_H_
#define BRINDLECAST_CONVERT_LINE_SCAN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "base/byte_masks.h"
#include "base/text.h"
#include "convert/delimiter.h"
#include "convert/line_reader.h"
#include "convert/value_store.h"
#include "convert/warning_batch.h"

namespace brindlecast {

// What the second pass needs while it goes through the lines.
struct Collector {
  Delimiter delimiter;
  uint64_t index;
  std::ostream& out;
  ValueStore& values;
  uint64_t line_number = 0;  // of the line last taken
  WarningBatch warnings;     // printed to `out` before anything else is
};

// Warns that the line last taken has too few fields.
void warn_short_line(Collector& c);

// Takes one line by the rules as they are written: trim the line, split it,
// take the field, trim it, keep it when not empty. This and warn_short_line
// are kept out of the scanning loops: inlined, they crowd its registers.
void take_line_by_rules(Collector& c, std::string_view raw);

// Takes every line of `run` (whole lines), split by the single-character
// separator `sep`.
template <typename V>
void take_separated_lines(Collector& c, std::string_view run, char sep);

// Takes every line of `run` (whole lines), split at runs of white space.
template <typename V>
void take_run_separated_lines(Collector& c, std::string_view run);

// ---------------------------------------------------------------------------
// The scanners' parts, for this header alone (the scanners are tested
// through collect_values, tests/extract_column_test.cc).

// Whether `b` is printable ASCII or DEL (0x21 to 0x7F): no such byte is,
// or is part of, white space.
inline bool is_printable_ascii(char b) { return static_cast<signed char>(b) > 0x20; }

// Whether trimming would change `text`.
inline bool has_white_space_at_ends(std::string_view text) {
  return starts_with_white_space(text) || ends_with_white_space(text);
}

// Trims `text`, answering the common case (no white space at either end)
// without decoding anything.
inline std::string_view quick_trim(std::string_view text) {
  return has_white_space_at_ends(text) ? trim(text) : text;
}

// Appends `value`, a view into the reader's buffer (so that 64 bytes after
// it may be read), through `room`, the scanner's stretch of the store's free
// room; the general way when the room cannot take it.
inline void append_through(Collector& c, ValueRoom& room, std::string_view value) {
  if (append_to_room(room, value))
    return;
  return_room(c.values, room);
  append_padded_value(c.values, value);
  room = take_room(c.values);
}

// take_line_by_rules for a scanner that holds `room`.
inline void take_line_by_rules(Collector& c, ValueRoom& room, std::string_view raw) {
  return_room(c.values, room);
  take_line_by_rules(c, raw);
  room = take_room(c.values);
}

// Where the line after the line end at `line_end` starts, as after_line_end
// answers, for a line end before the run's end: the byte after it may be
// read (the reader's padding), and a CR there at the very end of the run
// moves past the end at most, where the scan ends all the same.
inline const char* after_line_end_in_run(const char* line_end) {
  // Both bytes in one comparison of two (two instructions fewer a line than
  // two comparisons of one); the pair is built from its bytes, so the byte
  // order does not matter.
  constexpr char kCrLf[2] = {'\r', '\n'};
  uint16_t crlf, here;
  std::memcpy(&crlf, kCrLf, 2);
  std::memcpy(&here, line_end, 2);
  return line_end + 1 + (here == crlf);
}

// The bits of the 64 bytes from `block` that lie before `end` (block < end).
inline uint64_t bytes_before(const char* block, const char* end) {
  return end - block < 64 ? (uint64_t{1} << (end - block)) - 1 : ~uint64_t{0};
}

// The bits of the 64 bytes from `skip` bytes into the block whose bits are
// `here`, given those of the block after it, `after` (skip < 64).
inline uint64_t bits_from(uint64_t here, uint64_t after, size_t skip) {
  return skip == 0 ? here : (here >> skip) | (after << (64 - skip));
}

// The masks of one block of 64 bytes for a single-character separator: the
// separators and the line ends.
struct SeparatorMasks {
  uint64_t seps = 0;
  uint64_t ends = 0;

  // The masks of the 64 bytes at `block` (all of which must be readable).
  template <typename V>
  static SeparatorMasks of(const char* block, char sep, const SeparatorMasks&) {
    auto bytes = V::template Bytes<64>::load(block);
    return {bytes.equal(sep), bytes.equal('\n', '\r')};
  }
  SeparatorMasks operator&(uint64_t keep) const { return {seps & keep, ends & keep}; }
  static SeparatorMasks from(const SeparatorMasks& here, const SeparatorMasks& after, size_t skip) {
    return {bits_from(here.seps, after.seps, skip), bits_from(here.ends, after.ends, skip)};
  }
};

// The masks of one block of 64 bytes for splitting at runs of white space:
// line ends, non-ASCII bytes, the second byte of each run of two or more
// white-space bytes, the first byte after such a run; and the ASCII
// white-space bytes other than CR and LF themselves, which the next block
// needs for runs that cross into it.
struct RunMasks {
  uint64_t ends = 0;
  uint64_t high = 0;
  uint64_t second = 0;
  uint64_t after = 0;
  uint64_t ws = 0;

  // The masks of the 64 bytes at `block`, given those of the block before
  // it (all zero where a line starts at `block`).
  template <typename V>
  static RunMasks of(const char* block, char, const RunMasks& before) {
    // ASCII white space is two ranges, 09 to 0D (CR and LF among them) and
    // 1C to 20.
    auto bytes = V::template Bytes<64>::load(block);
    RunMasks m;
    m.ends = bytes.equal('\n', '\r');
    m.ws = (bytes.in_range(0x09, 0x0D) | bytes.in_range(0x1C, 0x20)) & ~m.ends;
    m.high = bytes.high();
    uint64_t ws1 = (m.ws << 1) | (before.ws >> 63);  // the byte before is white space
    uint64_t ws2 = (m.ws << 2) | (before.ws >> 62);  // and the one before that
    m.second = m.ws & ws1 & ~ws2;
    m.after = ~m.ws & ws1 & ws2;
    return m;
  }
  RunMasks operator&(uint64_t keep) const {
    return {ends & keep, high & keep, second & keep, after & keep, ws & keep};
  }
  static RunMasks from(const RunMasks& here, const RunMasks& after, size_t skip) {
    return {bits_from(here.ends, after.ends, skip), bits_from(here.high, after.high, skip),
            bits_from(here.second, after.second, skip), bits_from(here.after, after.after, skip),
            bits_from(here.ws, after.ws, skip)};
  }
};

// A window on a run of lines, 128 bytes wide: the masks M of the block of
// 64 bytes at `block` (`now`) and of the one after it (`next`), each block
// classified once, so that the masks of the 64 bytes from any point of the
// first block are pieced together from the two (masks_from). Masks of bytes
// past the run's end are all zero.
template <typename M>
struct MaskWindow {
  const char* block;
  const char* end;  // of the run
  char sep;         // for the masks that need it
  M now;
  M next;
};

// The masks of the block at `block` of the window's run, given those of the
// block before it.
template <typename V, typename M>
inline M classify_block(const MaskWindow<M>& w, const char* block, const M& before) {
  if (block >= w.end)
    return M{};
  return M::template of<V>(block, w.sep, before) & bytes_before(block, w.end);
}

// A window whose first block starts at `start`, where a line starts.
template <typename V, typename M>
inline MaskWindow<M> open_window(const char* start, const char* end, char sep = 0) {
  MaskWindow<M> w{start, end, sep, M{}, M{}};
  w.now = classify_block<V>(w, start, M{});
  w.next = classify_block<V>(w, start + 64, w.now);
  return w;
}

// Moves the window on for `p`, 64 or more bytes past its block: by one
// block, or, from 128 bytes on (after a line wider than the window; p
// starts a line), to p.
template <typename V, typename M>
inline void slide_window(MaskWindow<M>& w, const char* p) {
  w.block += 64;
  w.now = w.next;
  if (p - w.block >= 64) {
    w.block = p;
    w.now = classify_block<V>(w, p, M{});
  }
  w.next = classify_block<V>(w, w.block + 64, w.now);
}

// The masks of the 64 bytes from `p` in the window's first block: bit i
// stands for p[i].
template <typename M>
inline M masks_from(const MaskWindow<M>& w, const char* p) {
  return M::from(w.now, w.next, static_cast<size_t>(p - w.block));
}

// Takes one line split by a single-character separator, given where the
// scan found the field at `c.index`: it starts at `field` (nullptr when the
// line has too few separators) and ends at `field_end` (nullptr when no
// separator follows it); `has_separator` tells whether the line holds one.
// The scan saw the raw line; trimming the line first can change its fields
// only when white space stands at either end, and never moves a comma, so
// only such lines go by the rules.
inline void take_separated_field(Collector& c, ValueRoom& room, const char* line,
                                 const char* line_end, const char* field, const char* field_end,
                                 bool has_separator) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  if (c.delimiter != Delimiter::kComma && has_white_space_at_ends(raw)) {
    take_line_by_rules(c, room, raw);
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
    append_through(c, room, value);
}

// The common lines of take_separated_lines, from `p` on: a line whose end is
// in view, whose field is there, and (with a tab or a space as separator)
// whose first and last bytes are printable ASCII; also, with a comma, a line wider
// than the window whose field ends in view. The field's bounds are the
// index-th and the next bit of one mask that holds the start of the line,
// its separators and its end; a value whose first and last bytes are
// printable ASCII (which no white space is) goes to the store without a
// look at trimming, through a ValueRoom. Returns where it stopped: the
// run's end, or a line for the general way. Called through V::run_apart,
// so that its loop has the registers to itself (inlined into the scanner's
// caller, it kept the room and the masks on the stack). On the benchmark's
// comma file (34 bytes a line) the second pass takes about 108 instructions
// a line this way, the masks of each block included, where it took 141 the
// general way; on its UTF-8 file 143 where it took 169 (valgrind, AVX2). With a
// comma as separator (kComma), trimming the line changes no field's bounds
// (see take_separated_field), so the ends of the line need no look; with a
// tab or a space they do (check_line_ends).
template <typename V, bool kComma>
const char* take_common_separated_lines(Collector& c, MaskWindow<SeparatorMasks>& window,
                                        const char* p) {
  MaskWindow<SeparatorMasks> w = window;
  const char* const end = w.end;
  const uint64_t index = c.index;
  constexpr bool check_line_ends = !kComma;
  ValueRoom room = take_room(c.values);
  while (p < end) {
    if (p - w.block >= 64) {
      slide_window<V>(w, p);
      continue;
    }
    SeparatorMasks m = masks_from(w, p);
    const char* line_end;
    const char* next_line;
    uint64_t from_field, after_field;
    if (m.ends != 0) {
      // Bit i + 1 of `bounds` for a separator at p[i], bit 0 for the start
      // of the line, and the line end's bit, below bit 63 so that it
      // survives the shift (a line of 63 bytes goes the general way).
      uint64_t end_bit = m.ends & -m.ends & ~(uint64_t{1} << 63);
      line_end = p + first_bit(end_bit);
      // With a tab or a space as separator, white space at either end of
      // the line (an empty line's first byte is its line end) takes the
      // general way.
      if (end_bit == 0 ||
          (check_line_ends && (!is_printable_ascii(p[0]) || !is_printable_ascii(line_end[-1]))))
        break;
      uint64_t bounds = (((m.seps & (end_bit - 1)) | end_bit) << 1) | 1;
      from_field = V::drop_low_bits(bounds, index);
      after_field = from_field & (from_field - 1);  // 0: too few fields
      if (after_field == 0) {
        // Too few fields: a line with a separator, or with printable ends,
        // is not blank.
        if (!check_line_ends && (m.seps & (end_bit - 1)) == 0)
          break;
        ++c.line_number;
        warn_short_line(c);
        p = after_line_end_in_run(line_end);
        continue;
      }
      next_line = after_line_end_in_run(line_end);
    } else {
      // A line wider than the window (or the last of the run, without its
      // line end): with a comma, its field counts if it ends in view.
      if (check_line_ends)
        break;
      from_field = V::drop_low_bits((m.seps << 1) | 1, index);
      after_field = from_field & (from_field - 1);
      if (after_field == 0)
        break;
      line_end = find_line_end(p + std::min<ptrdiff_t>(64, end - p), end);
      next_line = after_line_end(line_end, end);
    }
    size_t start = static_cast<size_t>(first_bit(from_field));
    size_t stop = static_cast<size_t>(first_bit(after_field)) - 1;
    std::string_view value(p + start, stop - start);
    if (start == stop || !is_printable_ascii(p[start]) || !is_printable_ascii(p[stop - 1]))
      value = quick_trim(value);
    ++c.line_number;
    if (!value.empty())
      append_through(c, room, value);
    p = next_line;
  }
  return_room(c.values, room);
  window = w;
  return p;
}

// Each line is split with a few bit operations on the masks of the 64 bytes
// from its start: its end is the first line-end bit, its field lies after
// the separators before it. A line wider than the window (64 bytes or more)
// has only its start in view: unless its field lies in view all the same,
// it goes by the rules. The common lines go the short way
// (take_common_separated_lines); the others one at a time the general way
// here.
template <typename V>
void take_separated_lines(Collector& c, std::string_view run, char sep) {
  const char* p = run.data();
  const char* const end = p + run.size();
  const uint64_t index = c.index;
  MaskWindow<SeparatorMasks> w = open_window<V, SeparatorMasks>(p, end, sep);
  auto take_common_lines = [&]<typename>() {
    return c.delimiter == Delimiter::kComma ? take_common_separated_lines<V, true>(c, w, p)
                                            : take_common_separated_lines<V, false>(c, w, p);
  };
  ValueRoom room = take_room(c.values);
  while (p < end) {
    return_room(c.values, room);
    p = V::run_apart(take_common_lines);
    room = take_room(c.values);
    if (p >= end)
      break;
    if (p - w.block >= 64) {
      slide_window<V>(w, p);
      continue;
    }
    SeparatorMasks m = masks_from(w, p);
    bool in_view = m.ends != 0;
    size_t length = in_view ? static_cast<size_t>(first_bit(m.ends)) : 64;
    uint64_t line_seps = in_view ? m.seps & ((uint64_t{1} << length) - 1) : m.seps;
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
    const char* line_end =
        in_view ? p + length : find_line_end(p + std::min<ptrdiff_t>(64, end - p), end);
    if (in_view || field_end != nullptr)
      take_separated_field(c, room, p, line_end, field, field_end, line_seps != 0);
    else
      take_line_by_rules(c, room, std::string_view(p, static_cast<size_t>(line_end - p)));
    p = after_line_end(line_end, end);
  }
  return_room(c.values, room);
}

// Takes one line split at runs of white space, given where the scan found
// the field at `c.index` (`field` nullptr: too few fields; `field_end`
// nullptr: no run follows it). Lines the scan cannot judge (non-ASCII bytes,
// white space at either end, empty) go by the rules.
inline void take_run_separated_field(Collector& c, const char* line, const char* line_end,
                                     const char* field, const char* field_end, bool has_non_ascii) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  if (has_non_ascii || raw.empty() || has_white_space_at_ends(raw)) {
    take_line_by_rules(c, raw);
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
// whatever their length, one block of 64 bytes after the other. Lines of
// ASCII text that need no trimming are split here: only the second byte of
// each run (the field before it ends), the byte after each run (the next
// field starts) and line ends are visited. Lines with non-ASCII bytes,
// which may hold non-ASCII white space, go by the rules.
template <typename V>
void take_run_separated_lines_by_events(Collector& c, std::string_view run) {
  const char* begin = run.data();
  const char* end = begin + run.size();
  const uint64_t index = c.index;

  const char* line = begin;
  uint64_t runs_seen = 0;
  const char* field = index == 0 ? line : nullptr;
  const char* field_end = nullptr;
  bool has_non_ascii = false;  // the line holds a byte from 0x80 on
  MaskWindow<RunMasks> w = open_window<V, RunMasks>(begin, end);
  for (; w.block < end; slide_window<V>(w, w.block + 64)) {
    const RunMasks& m = w.now;
    uint64_t events = m.second | m.after | m.high;
    uint64_t todo = (field_end == nullptr && !has_non_ascii) ? (events | m.ends) : m.ends;
    while (todo != 0) {
      int i = first_bit(todo);
      const char* p = w.block + i;
      uint64_t bit = uint64_t{1} << i;
      todo &= todo - 1;
      if (m.ends & bit) {
        if (p < line)
          continue;  // the LF of a CR LF
        take_run_separated_field(c, line, p, field, field_end, has_non_ascii);
        line = after_line_end(p, end);
        if (field_end != nullptr || has_non_ascii)
          todo |= events & (~uint64_t{1} << i);  // this line's events, after p
        runs_seen = 0;
        field = index == 0 ? line : nullptr;
        field_end = nullptr;
        has_non_ascii = false;
      } else if (m.high & bit) {
        has_non_ascii = true;
        todo &= m.ends;
      } else if (m.second & bit) {
        if (field != nullptr) {
          field_end = p - 1;
          todo &= m.ends;  // the rest of this line does not matter
        }
      } else if (++runs_seen == index) {
        field = p;
      }
    }
  }
  if (line < end)  // the last line of the file, without a line end
    take_run_separated_field(c, line, end, field, field_end, has_non_ascii);
}

// The common lines of take_run_separated_lines, from `p` on: ASCII lines
// whose end is in view and that have no white space at their ends. Each is
// split with a few bit operations on the masks of the 64 bytes from its
// start: its end is the first line-end bit, its field starts at the
// index-th byte after a run and ends where the next run starts; the value
// goes to the store through a ValueRoom. Returns where it stopped: the
// run's end, or a line that needs more. Called through V::run_apart, as
// take_common_separated_lines is, for the same reason: on the benchmark's
// runs-of-spaces file (44 bytes a line) the second pass takes about 162
// instructions a line where it took 177 in the scanner's own loop
// (valgrind, AVX2).
template <typename V>
const char* take_common_run_separated_lines(Collector& c, MaskWindow<RunMasks>& window,
                                            const char* p) {
  MaskWindow<RunMasks> w = window;
  const char* const end = w.end;
  const uint64_t index = c.index;
  ValueRoom room = take_room(c.values);
  while (p < end) {
    if (p - w.block >= 64) {
      slide_window<V>(w, p);
      continue;
    }
    RunMasks m = masks_from(w, p);
    const char* line_end = m.ends != 0 ? p + first_bit(m.ends) : nullptr;
    uint64_t in_line = line_end != nullptr ? (uint64_t{1} << (line_end - p)) - 1 : 0;
    if (in_line == 0 || (m.high & in_line) != 0 ||
        is_ascii_white_space(static_cast<unsigned char>(*p)) ||
        is_ascii_white_space(static_cast<unsigned char>(line_end[-1])))
      break;
    ++c.line_number;
    const char* field = p;
    if (index > 0) {
      uint64_t starts = V::drop_low_bits(m.after & in_line, index - 1);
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
      uint64_t seconds = m.second & in_line & (~uint64_t{1} << (field - p));
      const char* field_end = seconds != 0 ? p + first_bit(seconds) - 1 : line_end;
      append_through(c, room, std::string_view(field, static_cast<size_t>(field_end - field)));
    }
    p = after_line_end_in_run(line_end);
  }
  return_room(c.values, room);
  window = w;
  return p;
}

// As take_separated_lines does for a separator, the common lines go the
// short way (take_common_run_separated_lines). Lines that need more
// (non-ASCII bytes, which may hold non-ASCII white space; white space at
// either end; no line end in view) go to take_run_separated_lines_by_events,
// one at a time.
template <typename V>
void take_run_separated_lines(Collector& c, std::string_view run) {
  const char* p = run.data();
  const char* const end = p + run.size();
  // A run starts at a line start: no white space comes before its first block.
  MaskWindow<RunMasks> w = open_window<V, RunMasks>(p, end);
  auto take_common_lines = [&]<typename>() { return take_common_run_separated_lines<V>(c, w, p); };
  while (p < end) {
    p = V::run_apart(take_common_lines);
    if (p >= end)
      break;
    // The short way stopped at this line, with p in the window's first
    // block: the way for every kind of line, with this one alone.
    RunMasks m = masks_from(w, p);
    const char* line_end = m.ends != 0 ? p + first_bit(m.ends) : nullptr;
    const char* next_line = find_line_end(line_end != nullptr ? line_end : p, end);
    if (next_line < end)
      next_line = after_line_end(next_line, end);
    take_run_separated_lines_by_events<V>(c,
                                          std::string_view(p, static_cast<size_t>(next_line - p)));
    p = next_line;
  }
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_LINE_SCAN_H_
