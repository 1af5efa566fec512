/*
 * Finds, measures and trims white space in text that is already well-formed UTF-8. decode_at turns
 * one sequence into a code point. The forward and backward tests reject most characters on a
 * single byte before they decode anything. next_white_space jumps over printable ASCII with block
 * masks, then asks white_space_at at each remaining character.
 */
#include "base/text.h"

#include "base/byte_masks.h"
#include "base/utf8.h"

namespace brindlecast {

// The lead byte's range picks the length, with no bounds check, so `pos` must start a complete
// sequence. For example, E2 80 A8 gives (0x2 << 12) | (0x00 << 6) | 0x28 = 0x2028.
char32_t decode_at(std::string_view text, size_t pos, size_t* len) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    *len = 1;
    return b0;
  }
  if (b0 < 0xE0) {
    *len = 2;
    return (char32_t(b0 & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (b0 < 0xF0) {
    *len = 3;
    return (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  *len = 4;
  return (char32_t(b0 & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
         (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

size_t non_ascii_white_space_at(std::string_view text, size_t pos) {
  unsigned char b = static_cast<unsigned char>(text[pos]);
  // Every non-ASCII white-space character starts with C2, E1, E2 or E3.
  if (b != 0xC2 && (b < 0xE1 || b > 0xE3))
    return 0;
  size_t len = 0;
  char32_t c = decode_at(text, pos, &len);
  return is_white_space(c) ? len : 0;
}

size_t white_space_before(std::string_view text, size_t end) {
  if (end == 0)
    return 0;
  unsigned char b = static_cast<unsigned char>(text[end - 1]);
  if (b < 0x80)
    return is_ascii_white_space(b) ? 1 : 0;
  // Every non-ASCII white-space character ends in one of these bytes.
  if (b > 0x8A && b != 0x9F && b != 0xA0 && b != 0xA8 && b != 0xA9 && b != 0xAF)
    return 0;
  // Step back over continuation bytes to the lead byte (at most three back).
  size_t start = end - 1;
  // The loop stops at the start of `text` or three bytes back. The test `start + len == end` then
  // makes sure the character really ends at `end`. For "a" C2 A0 with `end` 3: start stops at 1,
  // decode gives length 2, 1 + 2 == 3, and U+00A0 returns 2.
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  size_t len = 0;
  char32_t c = decode_at(text, start, &len);
  return (start + len == end && is_white_space(c)) ? len : 0;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

size_t skip_printable_ascii(std::string_view text, size_t pos) {
  const char* data = text.data();
  const size_t size = text.size();
  // A set bit means the byte is in 0x21..0x7F, so the first bit of the inverted mask is the first
  // other byte.
  while (size - pos >= 64) {
    uint64_t other = ~ByteBlock<64>::load(data + pos).in_range(0x21, 0x7F);
    if (other != 0)
      return pos + static_cast<size_t>(first_bit(other));
    pos += 64;
  }
  while (size - pos >= 16) {
    uint64_t printable = ByteBlock<16>::load(data + pos).in_range(0x21, 0x7F);
    if (printable != 0xFFFF)
      return pos + static_cast<size_t>(first_bit(~printable));
    pos += 16;
  }
  while (pos<size&& static_cast<unsigned char>(data[pos])> 0x20 &&
         static_cast<unsigned char>(data[pos]) < 0x80)
    ++pos;
  return pos;
}

size_t next_white_space(std::string_view text, size_t pos, size_t* length) {
  while (true) {
    pos = skip_printable_ascii(text, pos);
    if (pos >= text.size())
      return text.size();
    size_t n = white_space_at(text, pos);
    if (n != 0) {
      *length = n;
      return pos;
    }
    // Stepping by the lead byte's length keeps the next search on a character boundary.
    pos += utf8_sequence_length(static_cast<unsigned char>(text[pos]));
  }
}

}  // namespace brindlecast
