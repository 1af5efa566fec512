#include "convert/delimiter.h"

#include <cstring>

#include "convert/text.h"

namespace {

// Start and end of the first run of two or more white-space characters at
// or after `from`; `*run_begin` is `line.size()` when there is none.
void find_run(std::string_view line, size_t from, size_t* run_begin, size_t* run_end) {
  size_t pos = from;
  while (pos < line.size()) {
    unsigned char b = static_cast<unsigned char>(line[pos]);
    if (b > 0x20 && b < 0x80) {  // the common case: a plain ASCII character
      ++pos;
      continue;
    }
    size_t n = white_space_at(line, pos);
    if (n == 0) {
      // Skip the whole (non-white-space) character.
      size_t len = 1;
      if (b >= 0x80)
        decode_at(line, pos, &len);
      pos += len;
      continue;
    }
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

Delimiter choose_delimiter(std::string_view sample) {
  if (sample.find(',') != std::string_view::npos)
    return Delimiter::kComma;
  if (sample.find('\t') != std::string_view::npos)
    return Delimiter::kTab;
  size_t run_begin, run_end;
  find_run(sample, 0, &run_begin, &run_end);
  return run_begin < sample.size() ? Delimiter::kRuns : Delimiter::kSpace;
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
  char sep = delimiter == Delimiter::kComma ? ',' : delimiter == Delimiter::kTab ? '\t' : ' ';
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
