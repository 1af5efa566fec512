#include "convert/delimiter.h"

#include <cstring>

#include "base/text.h"

namespace brindlecast {

namespace {

// Start and end of the first run of two or more white-space characters at
// or after `from`; `*run_begin` is `line.size()` when there is none.
void find_run(std::string_view line, size_t from, size_t* run_begin, size_t* run_end) {
  size_t n = 0;
  for (size_t pos = next_white_space(line, from, &n); pos < line.size();
       pos = next_white_space(line, pos, &n)) {
    size_t start = pos, count = 0;
    while (n != 0) {
      pos += n;
      ++count;
      n = white_space_at(line, pos);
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
  if (scan.trailing_spaces > 0 && white_space_at(part, 0) > 0) {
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

}  // namespace brindlecast
