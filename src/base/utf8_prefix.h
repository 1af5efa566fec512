// A head start for UTF-8 validation (base/utf8.h): how far the data is
// surely well-formed, checked 64 bytes at a time with the vector kernels.
#ifndef BRINDLECAST_BASE_UTF8_PREFIX_H_
#define BRINDLECAST_BASE_UTF8_PREFIX_H_

#include <cstddef>

#include "base/byte_masks.h"

// Length of a prefix of [begin, end) that is surely well-formed UTF-8 and
// ends where a character starts (0 when nothing is known); the byte-by-byte
// check goes on from there and names any problem exactly. `kernel` chooses
// the instruction set: those without a UTF-8 block test (V::kChecksUtf8)
// know nothing.
size_t well_formed_utf8_prefix(const unsigned char* begin, const unsigned char* end,
                               Kernel kernel);

#endif  // BRINDLECAST_BASE_UTF8_PREFIX_H_
