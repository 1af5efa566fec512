/*
 * Turns a console reply into a column index: checks UTF-8, trims, takes one sign, then decodes
 * each code point and maps Unicode decimal digits to ASCII through a binary search of a sorted
 * range table. Single underscores between digits are skipped and leading zeros dropped, so the
 * kept string is the canonical number, which is then converted to 64 bits.
 */
#include "dialogue/column_reply.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/text.h"
#include "base/utf8.h"

namespace brindlecast {

namespace {

struct DigitRange {
  char32_t first, last;
  int value_of_first;
};

// upper_bound searches on `first`, so the ranges must be sorted by `first` and must not overlap.
constexpr DigitRange kDigitRanges[] = {
#include "dialogue/unicode_digits.inc"
};

}  // namespace

int decimal_digit_value(char32_t c) {
  const DigitRange* end = std::end(kDigitRanges);
  const DigitRange* r =
      std::upper_bound(std::begin(kDigitRanges), end, c,
                       [](char32_t v, const DigitRange& range) { return v < range.first; });
  if (r == std::begin(kDigitRanges))
    return -1;
  // The last range starting at or before c; c must also lie within it.
  --r;
  if (c > r->last)
    return -1;
  return r->value_of_first + static_cast<int>(c - r->first);
}

std::optional<ColumnIndex> parse_column_reply(std::string_view reply) {
  if (!is_valid_utf8(reply.data(), reply.size()))
    return std::nullopt;
  std::string_view text = trim(reply);
  size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  std::string digits;  // the number's ASCII digits, leading zeros dropped
  bool last_was_digit = false;
  while (pos < text.size()) {
    size_t len = 0;
    char32_t c = decode_at(text, pos, &len);
    pos += len;
    if (c == U'_') {
      // Only between two digits: a digit before it here, one after it below.
      if (!last_was_digit)
        return std::nullopt;
      last_was_digit = false;
      continue;
    }
    int value = decimal_digit_value(c);
    if (value < 0)
      return std::nullopt;
    if (!(digits.empty() && value == 0))
      digits.push_back(static_cast<char>('0' + value));
    last_was_digit = true;
  }
  if (!last_was_digit)  // no digits at all, or a trailing underscore
    return std::nullopt;
  if (digits.empty() || negative)  // zero, or below zero
    return std::nullopt;

  ColumnIndex column;
  column.number = digits;
  uint64_t number = 0;
  for (char d : digits) {
    uint64_t digit = static_cast<uint64_t>(d - '0');
    if (number > (UINT64_MAX - digit) / 10) {
      number = 0;  // beyond 64 bits: saturate the index below
      break;
    }
    number = number * 10 + digit;
  }
  // Number is zero here only after overflow, since zero replies were refused:
  // "18446744073709551616" gives UINT64_MAX, "3" gives 2.
  column.index = number == 0 ? UINT64_MAX : number - 1;
  return column;
}

}  // namespace brindlecast
