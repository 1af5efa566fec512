#include "convert/delimiter.h"

#include <cstring>

#include "base/byte_masks.h"
#include "base/text.h"
#include "base/utf8.h"

namespace {

// Index of the first byte at or after `pos` that is not printable ASCII
// (above the space, below 0x80), or `size`. Only such a byte can be or begin
// a white-space character; words are skipped 16 bytes at a time.
size_t skip_printable_ascii(const char* data, size_t pos, size_t size) {
  while (size - pos >= 16) {
    uint64_t printable = ByteBlock<16>::load(data + pos).in_range(0x21, 0x7F);
    if (printable != 0xFFFF)
      return pos + static_cast<size_t>(first_bit(~printable));
    pos += 16;
  }
  while (pos < size && static_cast<unsigned char>(data[pos]) > 0x20 &&
         static_cast<unsigned char>(data[pos]) < 0x80)
    ++pos;
  return pos;
}

// white_space_at, with the ASCII case answered here.
inline size_t white_space_length(std::string_view line, size_t pos) {
  if (pos < line.size() && static_cast<unsigned char>(line[pos]) < 0x80)
    return is_ascii_white_space(static_cast<unsigned char>(line[pos])) ? 1 : 0;
  return white_space_at(line, pos);
}

// Start and end of the first run of two or more white-space characters at
// or after `from`; `*run_begin` is `line.size()` when there is none.
void find_run(std::string_view line, size_t from, size_t* run_begin, size_t* run_end) {
  size_t pos = from;
  while (true) {
    pos = skip_printable_ascii(line.data(), pos, line.size());
    if (pos >= line.size())
      break;
    size_t n = white_space_length(line, pos);
    if (n == 0) {
      // Skip the whole (non-white-space) character; the text is well-formed.
      unsigned char b = static_cast<unsigned char>(line[pos]);
      pos += utf8_sequence_length(b);
      continue;
    }
    size_t start = pos, count = 0;
    while (n != 0) {
      pos += n;
      ++count;
      n = white_space_length(line, pos);
    }
    if (count >= 2) {
      *run_begin = start;
      *run_end = pos;
      return;
    }
  }
  *run_begin = *run_end = line.size();
}

// Like memchr, for a possibly empty range.
const char* find_byte(const char* p, const char* end, char c) {
  if (p == end)
    return nullptr;
  return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

}  // namespace

void scan_first_line(FirstLineScan& scan, std::string_view part) {
  if (scan.comma || part.empty())
    return;
  if (part.find(',') != std::string_view::npos) {
    scan.comma = true;
    return;
  }
  if (!scan.tab && part.find('\t') != std::string_view::npos)
    scan.tab = true;
  if (scan.tab || scan.run)
    return;  // only a comma could change the choice now
  // A run across the end of the part before: white space on both sides.
  if (scan.trailing_spaces > 0 && white_space_length(part, 0) > 0) {
    scan.run = true;
    return;
  }
  size_t run_begin, run_end;
  find_run(part, 0, &run_begin, &run_end);
  if (run_begin < part.size()) {
    scan.run = true;
    return;
  }
  // No run inside: at most one white-space character at the end, or the
  // whole part one white-space character.
  size_t n = white_space_before(part, part.size());
  if (n == 0)
    scan.trailing_spaces = 0;
  else
    scan.trailing_spaces = n == part.size() ? scan.trailing_spaces + 1 : 1;
}

Delimiter chosen_delimiter(const FirstLineScan& scan, bool had_line_end) {
  if (scan.comma)
    return Delimiter::kComma;
  if (scan.tab)
    return Delimiter::kTab;
  // The line end is white space too: after white space it makes a run.
  if (scan.run || (had_line_end && scan.trailing_spaces > 0))
    return Delimiter::kRuns;
  return Delimiter::kSpace;
}

Delimiter choose_delimiter(std::string_view sample) {
  FirstLineScan scan;
  scan_first_line(scan, sample);
  return chosen_delimiter(scan, false);
}

std::optional<std::string_view> field_at(std::string_view line, Delimiter delimiter,
                                         uint64_t index) {
  if (delimiter == Delimiter::kRuns) {
    size_t start = 0;
    for (uint64_t i = 0;; ++i) {
      size_t run_begin, run_end;
      find_run(line, start, &run_begin, &run_end);
      if (i == index)
        return line.substr(start, run_begin - start);
      if (run_begin == line.size())
        return std::nullopt;
      start = run_end;
    }
  }
  char sep = separator_char(delimiter);
  const char* p = line.data();
  const char* end = p + line.size();
  for (uint64_t i = 0; i < index; ++i) {
    const char* hit = find_byte(p, end, sep);
    if (hit == nullptr)
      return std::nullopt;
    p = hit + 1;
  }
  const char* next = find_byte(p, end, sep);
  const char* field_end = next ? next : end;
  return std::string_view(p, static_cast<size_t>(field_end - p));
}
