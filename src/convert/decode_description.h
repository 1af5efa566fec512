// What the user is told about input that is not well-formed UTF-8.
#ifndef BRINDLECAST_CONVERT_DECODE_DESCRIPTION_H_
#define BRINDLECAST_CONVERT_DECODE_DESCRIPTION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace brindlecast {

// Where the first ill-formed sequence of a file lies, and what is wrong.
struct DecodeSpot {
  uint64_t line = 0;            // 1 for the first line
  uint64_t offset_in_line = 0;  // bytes of the line before the sequence
  uint64_t offset_in_file = 0;  // bytes of the file before the sequence
  Utf8Problem problem;          // what is wrong with it, and its first byte
  std::string_view file_start;  // the file's first bytes when still held, else empty
};

// The encoding whose byte-order mark `file_start` begins with ("UTF-16
// (little-endian)", ...; UTF-32 before UTF-16, whose mark begins its own),
// or nullptr when it begins with none of UTF-16 or UTF-32. UTF-8's own mark
// is no concern here: it is well-formed UTF-8.
const char* foreign_byte_order_mark(std::string_view file_start);

// True when the bytes at the sequence are rather a character of a legacy
// 8-bit encoding than UTF-8 gone wrong: a byte that starts no UTF-8
// sequence (a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF), or a lead byte
// followed by one that does not continue it, or by nothing: the last byte
// of the file. A sequence of the right shape that is overlong, a surrogate
// or beyond U+10FFFF, and one that the end of the file cuts short after
// some of its continuation bytes, are not. Decided from what validate_utf8
// looked at alone, so that any reading of the file, in blocks of any size,
// says the same.
bool looks_like_legacy_encoding(const DecodeSpot& spot);

// The description of the failure: a file that starts with a UTF-16 or
// UTF-32 byte-order mark is named as such; otherwise the line, the offset
// in the line and in the file, the byte and what is wrong, followed, where
// the bytes look like a legacy 8-bit encoding, by the advice to save the
// file as UTF-8.
std::string describe_decode_error(const DecodeSpot& spot);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_DECODE_DESCRIPTION_H_
