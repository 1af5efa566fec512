// The one home of the vector code that scanning uses: questions about 16,
// 32 or 64 bytes at once, each answered as a 64-bit mask, and the registers
// that the UTF-8 check's head start runs on. The instruction set is chosen
// here and nowhere else; each one is a struct in its own header under
// base/vector/, and what every one offers is stated once, in
// base/vector/vector_kernel.h, and checked for each below.
// The hot loops are templates on V; with_kernel() picks V once per file or
// call, by what the processor and the system allow, so that one program
// runs everywhere. Adding an instruction set is a header there, a value of
// Kernel, and a line in with_kernel(), below it and in byte_masks.cc.
#ifndef BRINDLECAST_BASE_BYTE_MASKS_H_
#define BRINDLECAST_BASE_BYTE_MASKS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vector/bytes_portable.h"
#include "base/vector/vector_kernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define BRINDLECAST_X86_KERNELS 1
#include "base/vector/bytes_avx2.h"
#include "base/vector/bytes_avx512.h"
#include "base/vector/bytes_sse2.h"
#include "base/vector/bytes_ssse3.h"
#endif

namespace brindlecast {

static_assert(VectorKernel<PortableVectors>);
#ifdef BRINDLECAST_X86_KERNELS
static_assert(VectorKernel<Sse2Vectors>);
static_assert(VectorKernel<Ssse3Vectors>);
static_assert(VectorKernel<Avx2Vectors>);
static_assert(VectorKernel<Avx512Vectors>);
#endif

// The instruction sets, slowest first.
enum class Kernel { kPortable, kSse2, kSsse3, kAvx2, kAvx512 };

// Its name, as the benchmark prints it: "portable", "sse2", "ssse3",
// "avx2", "avx512bw".
const char* kernel_name(Kernel kernel);

// Whether this processor and system can run `kernel` (for AVX2 and
// AVX-512, the processor has the instructions and the system saves the
// registers).
bool kernel_supported(Kernel kernel);

// The kernels this machine can run, slowest first: what the tests go
// through.
std::vector<Kernel> supported_kernels();

// The fastest of them, found once: what the program uses.
Kernel best_kernel();

// Calls body.template operator()<V>() with the struct V of `kernel`, which
// must be supported, compiled for its instruction set; returns what it
// returns.
template <typename Body>
decltype(auto) with_kernel(Kernel kernel, Body&& body) {
  switch (kernel) {
#ifdef BRINDLECAST_X86_KERNELS
    case Kernel::kAvx512:
      return Avx512Vectors::run(body);
    case Kernel::kAvx2:
      return Avx2Vectors::run(body);
    case Kernel::kSsse3:
      return Ssse3Vectors::run(body);
    case Kernel::kSse2:
      return Sse2Vectors::run(body);
#endif
    default:
      return PortableVectors::run(body);
  }
}

// The set every processor of the platform has, for code outside the hot
// loops (it needs no choosing).
#ifdef BRINDLECAST_X86_KERNELS
template <size_t N>
using ByteBlock = Sse2Vectors::Bytes<N>;
#else
template <size_t N>
using ByteBlock = PortableVectors::Bytes<N>;
#endif

// Index of the lowest and of the highest bit set in a non-zero mask.
inline int first_bit(uint64_t mask) { return std::countr_zero(mask); }
inline int last_bit(uint64_t mask) { return 63 - std::countl_zero(mask); }

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_BYTE_MASKS_H_
