// Strict UTF-8 validation, as the Unicode standard defines well-formed UTF-8.
#ifndef BRINDLECAST_BASE_UTF8_H_
#define BRINDLECAST_BASE_UTF8_H_

#include <cstddef>

#include "base/byte_masks.h"

namespace brindlecast {

// What is wrong with an ill-formed sequence; `nullptr` when nothing is.
struct Utf8Problem {
  const char* what = nullptr;  // one of the names in messages.h, e.g. kOverlongEncoding
  unsigned char byte = 0;      // the byte at which the problem was seen
  size_t offset = 0;           // its offset from the start of the checked data
  size_t length = 1;           // bytes of the sequence that were there, `byte` first
};

// Whether `b` continues a sequence (10xxxxxx).
inline bool is_utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence that the byte `lead` starts, from its high
// bits: 1 for ASCII, else 2, 3 or 4 (for a lead byte; whether it is one,
// and whether the sequence is well-formed, is validate_utf8's to say).
inline size_t utf8_sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Checks bytes [data, data + size) as UTF-8. Returns how many bytes from the
// start are well-formed and complete. When it returns less than `size`, either
// `problem->what` names the ill-formed sequence that starts at the returned
// position, or (only when `at_end` is false) the data ends inside a sequence
// that the following bytes may still complete. With `at_end` true, a sequence
// cut short is a problem ("sequence cut short at end of file").
// `kernel` is the vector instruction set that checks ahead (tests try each).
size_t validate_utf8(const char* data, size_t size, bool at_end, Utf8Problem* problem,
                     Kernel kernel = best_kernel());

// True when all of [data, data + size) is well-formed, complete UTF-8.
bool is_valid_utf8(const char* data, size_t size);

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_UTF8_H_
