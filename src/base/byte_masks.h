// The one home of the vector code that scanning uses: questions about 16,
// 32 or 64 bytes at once, each answered as a 64-bit mask (bit i for byte i,
// the bits beyond N zero). The instruction set is chosen here and nowhere
// else; each one is a struct in its own header under base/vector/, with
// the same members (see bytes_portable.h, the plain C++ reference):
//   ByteBlock<N>::load(p)        N bytes from p (all of which must be readable)
//   b.store(p)                the N bytes written at p
//   b.equal(c1, c2, ...)      bytes equal to any of the characters
//   b.in_range(lo, hi)        bytes from lo to hi, both included
//   b.high()                  bytes from 0x80 on
// Adding an instruction set is a header there and a line below.
#ifndef BRINDLECAST_BASE_BYTE_MASKS_H_
#define BRINDLECAST_BASE_BYTE_MASKS_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/vector/bytes_portable.h"

#if defined(__SSE2__)
#include "base/vector/bytes_sse2.h"
using Vectors = Sse2Vectors;
#else
using Vectors = PortableVectors;
#endif

template <size_t N>
using ByteBlock = Vectors::Bytes<N>;

// Index of the lowest and of the highest bit set in a non-zero mask.
inline int first_bit(uint64_t mask) { return std::countr_zero(mask); }
inline int last_bit(uint64_t mask) { return 63 - std::countl_zero(mask); }

#endif  // BRINDLECAST_BASE_BYTE_MASKS_H_
