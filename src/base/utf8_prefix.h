// A head start for UTF-8 validation (base/utf8.h): the vector kernels that
// check many bytes at once, chosen at run time by what the processor has.
#ifndef BRINDLECAST_BASE_VECTOR_UTF8_PREFIX_H_
#define BRINDLECAST_BASE_VECTOR_UTF8_PREFIX_H_

#include <cstddef>

#include "base/byte_masks.h"

// Length of a prefix of [begin, end) that is surely well-formed UTF-8 and
// ends where a character starts (0 when nothing is known); the byte-by-byte
// check goes on from there and names any problem exactly.
// `kernel` chooses the instruction set: the portable one knows nothing, the
// others use SSSE3 where the processor has it.
size_t well_formed_utf8_prefix(const unsigned char* begin, const unsigned char* end,
                               Kernel kernel);

#endif  // BRINDLECAST_BASE_VECTOR_UTF8_PREFIX_H_
