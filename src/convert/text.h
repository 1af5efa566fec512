// White space, trimming and UTF-8 stepping over text that is already known to
// be well-formed UTF-8. Shared by the column reply and the input file.
#ifndef BRINDLECAST_CONVERT_TEXT_H_
#define BRINDLECAST_CONVERT_TEXT_H_

#include <cstddef>
#include <string_view>

// True for exactly the 29 white-space characters: U+0009..U+000D,
// U+001C..U+001F, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. U+200B and U+FEFF are not white space.
constexpr bool is_white_space(char32_t c) {
  if (c < 0x80)
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True for the ASCII white-space bytes (U+0009..U+000D, U+001C..U+0020).
constexpr bool is_ascii_white_space(unsigned char b) {
  return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20);
}

// Length in bytes of the white-space character that starts at `pos`, or 0 when
// the character there is not white space (or `pos` is at the end).
// `text` must be well-formed UTF-8.
size_t white_space_at(std::string_view text, size_t pos);

// Length in bytes of the white-space character that ends just before `end`,
// or 0 when that character is not white space (or `end` is 0).
// `text` must be well-formed UTF-8.
size_t white_space_before(std::string_view text, size_t end);

// `text` without the white space at its start and its end; the characters
// inside stay untouched. `text` must be well-formed UTF-8.
std::string_view trim(std::string_view text);

// Decodes the character starting at `pos` of well-formed UTF-8 `text`;
// stores its length in `len`.
char32_t decode_at(std::string_view text, size_t pos, size_t* len);

#endif  // BRINDLECAST_CONVERT_TEXT_H_
