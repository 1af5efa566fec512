/*
 * Applies the field rule to a line held whole, and supplies the splitting and white-space pieces
 * that work on a line in parts. field_of_line trims the line, asks field_at for the field, then
 * trims that field. field_at walks runs with next_run for kRuns; for a separator character it
 * passes `index` separators with after_separators, then finds the field's end with next_separator.
 * next_run is built on next_stretch.
 */
#include "convert/field_rule.h"

#include <bit>
#include <cstring>

#include "base/byte_masks.h"

namespace brindlecast {

FieldOfLine field_of_line(std::string_view raw, Delimiter delimiter, uint64_t index) {
  std::string_view line = trimmed(raw);
  if (line.empty())
    return {LineVerdict::kBlank, {}};
  std::optional<std::string_view> field = field_at(line, delimiter, index);
  if (!field)
    return {LineVerdict::kTooFewFields, {}};
  std::string_view value = trimmed(*field);
  if (value.empty())
    return {LineVerdict::kEmptyField, {}};
  return {LineVerdict::kValue, value};
}

std::optional<std::string_view> field_at(std::string_view line, Delimiter delimiter,
                                         uint64_t index) {
  if (delimiter == Delimiter::kRuns) {
    size_t start = 0;
    // Field i runs from `start` to the next run. With no run left, next_run returns the size, so
    // the last field reaches the end. Example: "a  b", index 1: the run is 1..3, start becomes 3,
    // and "b" is returned.
    for (uint64_t i = 0;; ++i) {
      WhiteSpaceStretch run = next_run(line, start);
      if (i == index)
        return line.substr(start, run.begin - start);
      if (run.begin == line.size())
        return std::nullopt;
      start = run.end;
    }
  }
  char sep = separator_char(delimiter);
  uint64_t left = index;
  // `left` counts separators still to pass; any left over means the line has too few fields.
  size_t start = after_separators(line, 0, sep, &left);
  if (left != 0)
    return std::nullopt;
  return line.substr(start, next_separator(line, start, sep) - start);
}

size_t skip_white_space(std::string_view text, size_t pos, char stop) {
  const char* from = text.data() + pos;
  size_t n = text.size() - pos - trim_start(std::string_view(from, text.size() - pos)).size();
  // No byte of a multi-byte character is a tab or a space.
  if (stop != 0 && n != 0) {
    // Only the leading white space is searched, so a tab or space separator ends the skip there.
    if (const void* hit = std::memchr(from, stop, n))
      return static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  }
  return pos + n;
}

size_t after_separators(std::string_view text, size_t pos, char sep, uint64_t* count) {
  const size_t size = text.size();
  if (*count == 0)
    return pos;
  for (; pos < size; pos += 64) {
    uint64_t seps;
    if (size - pos >= 64) {
      seps = ByteBlock<64>::load(text.data() + pos).equal(sep);
    } else {  // the last bytes, in a copy: nothing past `text` is read
      char tail[64] = {};
      std::memcpy(tail, text.data() + pos, size - pos);
      // The mask drops bits past the text's end, where the zeroed copy has no real bytes.
      seps = ByteBlock<64>::load(tail).equal(sep) & ((uint64_t{1} << (size - pos)) - 1);
    }
    uint64_t n = static_cast<uint64_t>(std::popcount(seps));
    if (n >= *count) {
      // Each pass clears the lowest set bit, leaving the `*count`-th separator lowest. With count
      // 3 and bits 2, 5 and 9 set, bits 2 and 5 go, and the result is pos + 10.
      for (uint64_t k = 1; k < *count; ++k)
        seps &= seps - 1;
      *count = 0;
      return pos + static_cast<size_t>(first_bit(seps)) + 1;
    }
    *count -= n;
  }
  return size;
}

size_t next_separator(std::string_view text, size_t pos, char sep) {
  if (pos >= text.size())
    return text.size();
  const void* hit = std::memchr(text.data() + pos, sep, text.size() - pos);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
}

WhiteSpaceStretch next_stretch(std::string_view text, size_t pos) {
  size_t n = 0;
  size_t begin = next_white_space(text, pos, &n);
  WhiteSpaceStretch stretch{begin, begin, 0};
  // `n` is the byte length of the white-space character found; the stretch grows while another
  // follows.
  while (n != 0) {
    stretch.end += n;
    ++stretch.characters;
    n = white_space_at(text, stretch.end);
  }
  return stretch;
}

WhiteSpaceStretch next_run(std::string_view text, size_t from) {
  for (size_t pos = from;;) {
    WhiteSpaceStretch stretch = next_stretch(text, pos);
    if (stretch.begin == text.size())
      return {text.size(), text.size(), 0};
    // A lone white-space character is not a run, so it stays inside its field and the search goes
    // on after it.
    if (is_run(stretch.characters))
      return stretch;
    pos = stretch.end;
  }
}

}  // namespace brindlecast
