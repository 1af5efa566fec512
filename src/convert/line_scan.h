// The line scanners of the second pass: each takes a run of whole lines (as
// next_lines hands them out) and appends the field at the collector's index
// of every line to its values, warning of lines with too few fields. They
// see the bytes 64 at a time as masks (base/byte_masks.h), a block after
// the other, and are templates on the instruction set V so that
// with_kernel() compiles them for each. They are fast paths of the field
// rule (field_rule.h): they split plain lines themselves, and look at a
// value's ends only through its gate (is_plain_end, needs_trimming); a
// value that does not pass is trimmed by the rule (trimmed), and a line
// they cannot judge is taken by it whole (take_line_by_rules).
#ifndef BRINDLECAST_CONVERT_LINE_SCAN_H_
#define BRINDLECAST_CONVERT_LINE_SCAN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/byte_masks.h"
#include "base/text.h"
#include "convert/delimiter.h"
#include "convert/field_rule.h"
#include "convert/line_reader.h"
#include "convert/value_store.h"
#include "convert/warning_batch.h"

namespace brindlecast {

// What the second pass needs while it goes through the lines.
struct Collector {
  Delimiter delimiter;
  uint64_t index;
  const Report& report;
  ValueStore& values;
  uint64_t line_number = 0;  // of the line last taken
  WarningBatch warnings;     // handed to `report` before anything else happens
};

// Warns that the line last taken has too few fields.
void warn_short_line(Collector& c);

// Takes one line by the field rule (field_of_line): keeps its value, or
// warns of too few fields. This and warn_short_line are kept out of the
// scanning loops: inlined, they crowd its registers.
void take_line_by_rules(Collector& c, std::string_view raw);

// Takes every line of `run` (whole lines), split by the collector's
// separator, each by the first of these routes that it fits:
// - split by a character: a line shorter than 63 bytes (with a tab or a
//   space as separator, its ends plain) by the masks of its block
//   (take_separated_lines_in_blocks); another whose field lies in its first
//   64 bytes there (take_other_separated_line);
// - split at runs: an ASCII line of 1 to 62 bytes with plain ends by the
//   masks of its block (take_run_separated_lines_in_blocks); another ASCII
//   line without white space at its ends by its events
//   (take_run_separated_lines_by_events);
// - any other (perhaps blank; white space at its ends where that shifts the
//   fields; non-ASCII, at runs; its field out of sight): by the rules, the
//   line held whole (take_line_by_rules).
template <typename V>
void take_whole_lines(Collector& c, std::string_view run);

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

namespace detail {

// Appends `value`, a view into the reader's buffer (so that 64 bytes after
// it may be read), through `room`, the scanner's stretch of the store's free
// room; the general way when the room cannot take it.
template <typename V>
inline void append_through(Collector& c, ValueRoom& room, std::string_view value) {
  // In the kernel's registers (see append_to_room).
  auto copy = [](char* to, const char* from) {
    V::template Bytes<ValueRoom::kCopy>::load(from).store(to);
  };
  if (append_to_room(room, value, copy))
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

// Takes a line that leaves a scanner's loop through `body`, a template
// lambda on the kernel, in a function of its own (V::run_apart). What is
// passed on by reference lives in memory: the loop's room and its line
// count (`line_number`, the collector's in a register) are handed over by
// value and taken back.
template <typename V, typename Body>
inline void take_apart(Collector& c, ValueRoom& room, uint64_t& line_number, Body& body) {
  c.line_number = line_number;
  return_room(c.values, room);
  V::run_apart(body);
  room = take_room(c.values);
  line_number = c.line_number;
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
};

// The two ranges that RunMasks takes for ASCII white space are exactly the
// ASCII white space of the field rule.
static_assert([] {
  for (unsigned b = 0; b < 0x80; ++b)
    if (is_ascii_white_space(static_cast<unsigned char>(b)) !=
        ((b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20)))
      return false;
  return true;
}());

// A window on a run of lines, 128 bytes wide: the masks M of the block of
// 64 bytes at `block` (`now`) and of the one after it (`next`), each block
// classified once. Masks of bytes past the run's end are all zero.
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

// Takes one line split by a single-character separator that the short way
// of take_separated_lines_in_blocks leaves: a line of 63 bytes or more (or
// the run's last, without a line end), or one with white space at either
// end. Its field is looked for in the separators of its first 64 bytes; a
// line whose field does not end there, or (with a tab or a space as
// separator) that has white space at either end, goes by the rules.
template <typename V, bool kComma>
void take_other_separated_line(Collector& c, const char* line, const char* line_end, char sep) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  // With a comma as separator, trimming the line changes no field's
  // bounds (a comma is no white space), so only a line without one (which
  // may be blank) needs the rules; with a tab or a space it may.
  if (!kComma && needs_trimming(raw)) {
    take_line_by_rules(c, raw);
    return;
  }
  auto bytes = V::template Bytes<64>::load(line);
  uint64_t seps = bytes.equal(sep) & bytes_before(line, line_end);
  // Bit i + 1 for a separator at line[i], bit 0 for the line's start.
  uint64_t from_field = V::drop_low_bits((seps << 1) | 1, c.index);
  uint64_t after_field = from_field & (from_field - 1);
  if (after_field == 0) {  // too few fields, or the field ends out of view
    take_line_by_rules(c, raw);
    return;
  }
  ++c.line_number;
  size_t start = static_cast<size_t>(first_bit(from_field));
  size_t stop = static_cast<size_t>(first_bit(after_field)) - 1;
  std::string_view value = trimmed(std::string_view(line + start, stop - start));
  if (!value.empty())
    append_padded_value(c.values, value);
}

// take_separated_lines, block by block: each block of 64 bytes is
// classified once (its separators and its line ends: a CR, an LF, a CR LF
// at its CR), and its line ends are visited as the bits of one mask. The
// line that ends at each is split with a few bit operations: its
// separators are the 64 bits from its start of this block's mask and the
// one before (a line shorter than 63 bytes starts in one of them), its
// field lies after the index-th, and a value whose first and last bytes are
// printable ASCII goes to the store without a look at trimming, through a
// ValueRoom. Lines that need more go to take_other_separated_line.
//
// What it buys, against the scan before it, which found each line's end
// anew in the masks of the 64 bytes from the line's start (valgrind, AVX2,
// the benchmark's 16 MiB files, the block masks included): 90 instructions
// a line on the comma file (34 bytes a line) where that took 108, 99 on the
// tab file, 136 on the UTF-8 file where it took 143. On the processor the
// step from one line to the next is one bit cleared in the mask of line
// ends, not a chain through the line's masks, its end and the bytes after
// it, so that the work of consecutive lines overlaps. Lines of 63 bytes and
// more (the 40-column file's) are found by their ends alone, a block at a
// time, and looked into once: 4 % fewer instructions on that file.
//
// kIndex, when not -1, is the collector's index, known when compiling
// (take_separated_lines has one for each of the first columns).
template <typename V, bool kComma, int kIndex = -1>
void take_separated_lines_in_blocks(Collector& c, std::string_view run, char sep) {
  const char* const end = run.data() + run.size();
  const uint64_t index = kIndex >= 0 ? static_cast<uint64_t>(kIndex) : c.index;
  uint64_t line_number = c.line_number;  // in a register, not in memory
  ValueRoom room = take_room(c.values);
  const char* line = run.data();  // where the next line starts
  uint64_t seps_before = 0;       // the separators of the block before
  uint64_t cr_before = 0;         // 1 where the block before ends in a CR
  for (const char* block = run.data(); block < end; block += 64) {
    auto bytes = V::template Bytes<64>::load(block);
    uint64_t in_run = bytes_before(block, end);
    uint64_t seps = bytes.equal(sep) & in_run;
    uint64_t cr = bytes.equal('\r') & in_run;
    // Each line end once: the LF of a CR LF is left out.
    uint64_t ends = cr | (bytes.equal('\n') & in_run & ~((cr << 1) | cr_before));
    cr_before = cr >> 63;
    for (; ends != 0; ends &= ends - 1) {
      const char* line_end = block + first_bit(ends);
      const char* next_line = after_line_end_in_run(line_end);
      size_t length = static_cast<size_t>(line_end - line);
      // With a tab or a space as separator, white space at either end of
      // the line (an empty line's first byte is its line end) takes the
      // rules.
      if (length >= 63 || (!kComma && (!is_plain_end(line[0]) || !is_plain_end(line_end[-1])))) {
        const char* from = line;
        auto take_other = [&c, from, line_end, sep]<typename>() {
          take_other_separated_line<V, kComma>(c, from, line_end, sep);
        };
        take_apart<V>(c, room, line_number, take_other);
        line = next_line;
        continue;
      }
      // Bit i + 1 of `bounds` for a separator at line[i], bit 0 for the
      // start of the line, bit length + 1 for its end.
      ptrdiff_t skip = line - block;  // from -62 on
      uint64_t line_seps =
          (skip >= 0 ? seps >> skip : (seps_before >> (64 + skip)) | (seps << -skip)) &
          ((uint64_t{1} << length) - 1);
      uint64_t bounds = ((line_seps | (uint64_t{1} << length)) << 1) | 1;
      uint64_t from_field = V::drop_low_bits(bounds, index);
      uint64_t after_field = from_field & (from_field - 1);  // 0: too few fields
      if (after_field == 0) {
        c.line_number = line_number;
        if (kComma && line_seps == 0) {  // perhaps blank
          take_line_by_rules(c, room, std::string_view(line, length));
        } else {  // not blank: it holds a separator, or printable ends
          ++c.line_number;
          warn_short_line(c);
        }
        line_number = c.line_number;
        line = next_line;
        continue;
      }
      ++line_number;
      size_t start = static_cast<size_t>(first_bit(from_field));
      size_t stop = static_cast<size_t>(first_bit(after_field)) - 1;
      std::string_view value(line + start, stop - start);
      if (start == stop || !is_plain_end(line[start]) || !is_plain_end(line[stop - 1]))
        value = trimmed(value);
      if (!value.empty())
        append_through<V>(c, room, value);
      line = next_line;
    }
    seps_before = seps;
  }
  c.line_number = line_number;
  return_room(c.values, room);
  if (line < end)  // the file's last line, without a line end
    take_other_separated_line<V, kComma>(c, line, end, sep);
}

// Takes one line split at runs of white space, given where the scan found
// the field at `c.index` (`field` nullptr: too few fields; `field_end`
// nullptr: no run follows it). Lines the scan cannot judge (non-ASCII bytes,
// white space at either end, empty) go by the rules.
inline void take_run_separated_field(Collector& c, const char* line, const char* line_end,
                                     const char* field, const char* field_end, bool has_non_ascii) {
  std::string_view raw(line, static_cast<size_t>(line_end - line));
  if (has_non_ascii || raw.empty() || needs_trimming(raw)) {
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

// The masks of take_run_separated_lines_in_blocks that it splits a line by:
// its non-ASCII bytes, the first byte after each run, the second of each.
struct LineRunMasks {
  uint64_t high;
  uint64_t after;
  uint64_t second;
};

// The masks from the start of a line `skip` bytes after the start of a
// block (from -62 on), given those of the block (`now`) and of the one
// before. Only a line of 1 to 62 bytes is scanned by them, and it starts at
// most 62 bytes before the block: its masks are those of these two blocks.
// For any other line they go unused; the shift counts are taken modulo 64
// so that they stay defined then, which costs nothing (x86 shifts take
// their count modulo 64 themselves, so the compiler drops the masking;
// branching around the shifts instead cost the spaces file 1.4 % more
// instructions, holding the counts in range 4.3 %).
inline LineRunMasks masks_from_line_start(ptrdiff_t skip, const LineRunMasks& now,
                                          const LineRunMasks& before) {
  if (skip >= 0)
    return {now.high >> skip, now.after >> skip, now.second >> skip};
  const unsigned down = static_cast<unsigned>(64 + skip) & 63;
  const unsigned up = static_cast<unsigned>(-skip) & 63;
  return {(before.high >> down) | (now.high << up), (before.after >> down) | (now.after << up),
          (before.second >> down) | (now.second << up)};
}

// take_run_separated_lines, block by block, as take_separated_lines_in_blocks
// does for a separator: each block of 64 bytes is classified once, and its
// line ends are visited as the bits of one mask. An ASCII line shorter than
// 63 bytes without white space at its ends is split with a few bit
// operations on the masks from its start (of this block and the one
// before): its field starts at the index-th byte after a run and ends where
// the next run starts; the value goes to the store through a ValueRoom. The
// other lines (non-ASCII bytes, which may hold non-ASCII white space; an end
// that fails the field rule's gate; long lines) go to
// take_run_separated_lines_by_events, one at a time.
//
// What it buys, against the scan before it, which found each line's end
// anew in the masks of the 64 bytes from the line's start and kept its
// two blocks' masks in memory (valgrind, AVX2, the benchmark's 16 MiB
// runs-of-spaces file, 44 bytes a line, the block masks included): 149
// instructions a line where that took 161 (7 % fewer for the whole run).
template <typename V>
void take_run_separated_lines_in_blocks(Collector& c, std::string_view run) {
  const char* const end = run.data() + run.size();
  const uint64_t index = c.index;
  uint64_t line_number = c.line_number;  // in a register, not in memory
  ValueRoom room = take_room(c.values);
  const char* line = run.data();  // where the next line starts
  // The masks of the block before, each in a variable of its own: as a
  // struct they were copied through memory a block at a time.
  uint64_t ws_before = 0, high_before = 0, after_before = 0, second_before = 0;
  uint64_t cr_before = 0;  // 1 where the block before ends in a CR
  for (const char* block = run.data(); block < end; block += 64) {
    uint64_t in_run = bytes_before(block, end);
    RunMasks before;
    before.ws = ws_before;
    RunMasks m = RunMasks::of<V>(block, 0, before);
    uint64_t high = m.high & in_run, after = m.after & in_run, second = m.second & in_run;
    uint64_t cr = V::template Bytes<64>::load(block).equal('\r') & in_run;
    // Each line end once: the LF of a CR LF is left out.
    uint64_t ends = m.ends & in_run & ~((cr << 1) | cr_before);
    cr_before = cr >> 63;
    for (; ends != 0; ends &= ends - 1) {
      const char* line_end = block + first_bit(ends);
      const char* next_line = after_line_end_in_run(line_end);
      size_t length = static_cast<size_t>(line_end - line);
      LineRunMasks lm = masks_from_line_start(line - block, {high, after, second},
                                              {high_before, after_before, second_before});
      uint64_t in_line = (uint64_t{1} << (length & 63)) - 1;
      if (length - 1 >= 62 || (lm.high & in_line) != 0 || !is_plain_end(*line) ||
          !is_plain_end(line_end[-1])) {
        // Empty, long, non-ASCII, or with an end that may need trimming.
        std::string_view one(line, static_cast<size_t>(next_line - line));
        auto take_other = [&c, one]<typename>() { take_run_separated_lines_by_events<V>(c, one); };
        take_apart<V>(c, room, line_number, take_other);
        line = next_line;
        continue;
      }
      ++line_number;
      const char* field = line;
      if (index > 0) {
        uint64_t starts = V::drop_low_bits(lm.after & in_line, index - 1);
        if (starts == 0) {
          c.line_number = line_number;
          warn_short_line(c);
          line = next_line;
          continue;
        }
        field = line + first_bit(starts);
      }
      // The next run after the field's first byte; it starts a byte before
      // its second.
      uint64_t seconds = lm.second & in_line & (~uint64_t{1} << (field - line));
      const char* field_end = seconds != 0 ? line + first_bit(seconds) - 1 : line_end;
      append_through<V>(c, room, std::string_view(field, static_cast<size_t>(field_end - field)));
      line = next_line;
    }
    ws_before = m.ws;
    high_before = high;
    after_before = after;
    second_before = second;
  }
  c.line_number = line_number;
  return_room(c.values, room);
  if (line < end)  // the file's last line, without a line end
    take_run_separated_lines_by_events<V>(c,
                                          std::string_view(line, static_cast<size_t>(end - line)));
}

// take_separated_lines for one kind of separator: for each of the first
// four columns, a take_separated_lines_in_blocks with the index known when
// compiling, so that the steps to the field are so many blsr (AVX2 chose
// them by the index line after line; AVX-512 deposited ones with pdep, of
// three cycles). Valgrind (AVX2, the benchmark's 16 MiB files, column 3):
// 83 instructions a line on the comma file instead of 90, 91 instead of 99
// on the tab file (-6.0 %, -6.8 % for the whole run), utf8 -3.0 %, the
// file of short lines -3.2 %. On the AVX-512 machine the comma and tab
// files' user time moved by -2 % (paired medians), within the noise of
// the shared machine. Each in a function of its own (V::run_apart) so that
// its loop has the registers to itself.
template <typename V, bool kComma>
void take_separated_lines_apart(Collector& c, std::string_view run, char sep) {
  auto take = [&]<int kIndex>() {
    auto body = [&]<typename>() { take_separated_lines_in_blocks<V, kComma, kIndex>(c, run, sep); };
    V::run_apart(body);
  };
  switch (c.index) {
    case 0:
      return take.template operator()<0>();
    case 1:
      return take.template operator()<1>();
    case 2:
      return take.template operator()<2>();
    case 3:
      return take.template operator()<3>();
    default:
      return take.template operator()<-1>();
  }
}

}  // namespace detail

// Takes every line of `run` (whole lines), split by the single-character
// separator `sep`: take_separated_lines_in_blocks (through
// detail::take_separated_lines_apart).
template <typename V>
void take_separated_lines(Collector& c, std::string_view run, char sep) {
  if (c.delimiter == Delimiter::kComma)
    detail::take_separated_lines_apart<V, true>(c, run, sep);
  else
    detail::take_separated_lines_apart<V, false>(c, run, sep);
}

// Takes every line of `run` (whole lines), split at runs of white space:
// take_run_separated_lines_in_blocks, in a function of its own
// (V::run_apart) so that its loop has the registers to itself.
template <typename V>
void take_run_separated_lines(Collector& c, std::string_view run) {
  auto take_lines = [&]<typename>() { detail::take_run_separated_lines_in_blocks<V>(c, run); };
  V::run_apart(take_lines);
}

template <typename V>
void take_whole_lines(Collector& c, std::string_view run) {
  if (c.delimiter == Delimiter::kRuns)
    take_run_separated_lines<V>(c, run);
  else
    take_separated_lines<V>(c, run, separator_char(c.delimiter));
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_LINE_SCAN_H_
