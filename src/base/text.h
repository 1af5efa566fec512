// White space, trimming, line ends and UTF-8 stepping over text that is
// already known to be well-formed UTF-8. Shared by the column reply and the
// input file.
#ifndef BRINDLECAST_BASE_TEXT_H_
#define BRINDLECAST_BASE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindlecast {

// True for exactly the 29 white-space characters: U+0009..U+000D,
// U+001C..U+001F, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. U+200B and U+FEFF are not white space.
constexpr bool is_white_space(char32_t c) {
  if (c < 0x80)
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True for the ASCII white-space bytes (U+0009..U+000D, U+001C..U+0020).
constexpr bool is_ascii_white_space(unsigned char b) {
  // One bit per byte value up to the space: bits 09 to 0D and 1C to 20.
  return b <= 0x20 && ((uint64_t{0x1F0003E00} >> b) & 1) != 0;
}

// True when the bytes b0 b1 b2 encode a three-byte white-space character:
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space_3(unsigned char b0, unsigned char b1, unsigned char b2) {
  uint32_t x = uint32_t{b0} << 16 | uint32_t{b1} << 8 | b2;
  return x == 0xE19A80 || (x >= 0xE28080 && x <= 0xE2808A) || x == 0xE280A8 || x == 0xE280A9 ||
         x == 0xE280AF || x == 0xE2819F || x == 0xE38080;
}

// Whether the first / the last character of `text` is white space, told
// from its bytes without decoding (the fast path of trimming): the answer is
// almost always no, so the test costs next to nothing on ordinary text.
// `text` must be well-formed UTF-8 (and is false when empty).
constexpr bool starts_with_white_space(std::string_view text) {
  if (text.empty())
    return false;
  unsigned char b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80)
    return is_ascii_white_space(b0);
  unsigned char b1 = static_cast<unsigned char>(text[1]);  // well-formed: it is there
  if (b0 == 0xC2)
    return b1 == 0x85 || b1 == 0xA0;
  return b0 >= 0xE1 && b0 <= 0xE3 && is_white_space_3(b0, b1, static_cast<unsigned char>(text[2]));
}
constexpr bool ends_with_white_space(std::string_view text) {
  size_t n = text.size();
  if (n == 0)
    return false;
  unsigned char last = static_cast<unsigned char>(text[n - 1]);
  if (last < 0x80)
    return is_ascii_white_space(last);
  // Well-formed: a continuation byte has its lead before it.
  unsigned char before = static_cast<unsigned char>(text[n - 2]);
  if (before == 0xC2)
    return last == 0x85 || last == 0xA0;
  return n >= 3 && is_white_space_3(static_cast<unsigned char>(text[n - 3]), before, last);
}

// Where the line after the line end (a CR or an LF) at `line_end` starts:
// past both bytes of a CR LF, which counts as one line end, but never past
// `end` (`line_end` may be `end` itself, for a last line without a line
// end: then past it). The bytes at `line_end` and after it are read even
// at `end`, which must be readable (a buffer's padding): so it takes no
// branch, for files that mix line ends at random.
inline const char* after_line_end(const char* line_end, const char* end) {
  const char* next = line_end + 1;
  return next + ((*line_end == '\r') & (next < end) & (*next == '\n'));
}

// white_space_at for a non-ASCII character at `pos`.
size_t non_ascii_white_space_at(std::string_view text, size_t pos);

// Length in bytes of the white-space character that starts at `pos`, or 0 when
// the character there is not white space (or `pos` is at the end).
// `text` must be well-formed UTF-8. ASCII is answered without a call.
inline size_t white_space_at(std::string_view text, size_t pos) {
  if (pos >= text.size())
    return 0;
  unsigned char b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80)
    return is_ascii_white_space(b) ? 1 : 0;
  return non_ascii_white_space_at(text, pos);
}

// Index of the first byte at or after `pos` that is not printable ASCII
// (above the space, below 0x80), or the size of `text`: only such a byte
// can be or begin a white-space character. Reads nothing past `text`.
size_t skip_printable_ascii(std::string_view text, size_t pos);

// Index of the first white-space character at or after `pos`, or the size
// of `text`; its length goes to `*length` (untouched when there is none).
// `text` must be well-formed UTF-8.
size_t next_white_space(std::string_view text, size_t pos, size_t* length);

// Length in bytes of the white-space character that ends just before `end`,
// or 0 when that character is not white space (or `end` is 0).
// `text` must be well-formed UTF-8.
size_t white_space_before(std::string_view text, size_t end);

// `text` without the white space at its start, and without that at its
// end: the two halves of trim(), also for text that comes in parts (a line
// too long to hold whole). `text` must be well-formed UTF-8, whole
// characters. Every non-ASCII white-space character is C2 85, C2 A0 or three
// bytes long, so the byte-level end tests above give each one's length.
constexpr std::string_view trim_start(std::string_view text) {
  while (starts_with_white_space(text)) {
    unsigned char b = static_cast<unsigned char>(text[0]);
    text.remove_prefix(b < 0x80 ? 1 : b == 0xC2 ? 2 : 3);
  }
  return text;
}
constexpr std::string_view trim_end(std::string_view text) {
  while (ends_with_white_space(text)) {
    size_t n = text.size();
    text.remove_suffix(static_cast<unsigned char>(text[n - 1]) < 0x80    ? 1
                       : static_cast<unsigned char>(text[n - 2]) == 0xC2 ? 2
                                                                         : 3);
  }
  return text;
}

// `text` without the white space at its start and its end; the characters
// inside stay untouched. `text` must be well-formed UTF-8.
std::string_view trim(std::string_view text);

// Decodes the character starting at `pos` of well-formed UTF-8 `text`;
// stores its length in `len`.
char32_t decode_at(std::string_view text, size_t pos, size_t* len);

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_TEXT_H_
