// The kernel of SSSE3: SSE2's masks, and the registers that the UTF-8
// check's head start runs on. Compiled for SSSE3 alone, as bytes_avx2.h
// explains.
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_SSSE3_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_SSSE3_H_

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/vector/bytes_sse2.h"

namespace brindlecast {

#define BRINDLECAST_SSSE3_TARGET "ssse3"

struct Ssse3Vectors {
  template <size_t N>
  using Bytes = Sse2Vectors::Bytes<N>;

  static uint64_t drop_low_bits(uint64_t mask, uint64_t n) {
    return Sse2Vectors::drop_low_bits(mask, n);
  }

  // Registers of 16 bytes: pshufb looks bytes up by nibble, palignr pairs
  // them across registers.
  static constexpr bool kChecksUtf8 = true;
  struct Registers {
    struct Register {
      __m128i v;
    };
    static constexpr size_t kBytes = 16;

    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register load(const unsigned char* p) {
      return Register{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register constant(
        const std::array<uint8_t, kBytes>& bytes) {
      return constant(bytes, std::make_index_sequence<kBytes>());
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register splat(uint8_t b) {
      return Register{_mm_set1_epi8(static_cast<char>(b))};
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register lookup(Register table,
                                                                     Register indices) {
      return Register{_mm_shuffle_epi8(table.v, indices.v)};
    }
    // psrlw shifts 16-bit words: the mask drops the bits that came from the
    // byte above.
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register high_nibbles(Register r) {
      return Register{_mm_and_si128(_mm_srli_epi16(r.v, 4), _mm_set1_epi8(0x0F))};
    }
    template <int kK>
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register previous(Register r,
                                                                       Register before) {
      return Register{_mm_alignr_epi8(r.v, before.v, 16 - kK)};
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register subtract_saturated(Register a,
                                                                                 Register b) {
      return Register{_mm_subs_epu8(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register both(Register a, Register b) {
      return Register{_mm_and_si128(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register either(Register a, Register b) {
      return Register{_mm_or_si128(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register differ(Register a, Register b) {
      return Register{_mm_xor_si128(a.v, b.v)};
    }
    // No ptest before SSE4.1: a compare with zero and its movemask.
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static bool any(Register r) {
      return _mm_movemask_epi8(_mm_cmpeq_epi8(r.v, _mm_setzero_si128())) != 0xFFFF;
    }

   private:
    // Built from the bytes, so that the compiler takes it for the constant
    // it is.
    template <size_t... kI>
    [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static Register constant(
        const std::array<uint8_t, kBytes>& bytes, std::index_sequence<kI...>) {
      return Register{_mm_setr_epi8(static_cast<char>(bytes[kI])...)};
    }
  };

  // As Avx2Vectors::run.
  template <typename Body>
  [[gnu::target(BRINDLECAST_SSSE3_TARGET), gnu::flatten]] static decltype(auto) run(Body& body) {
    return body.template operator()<Ssse3Vectors>();
  }

  template <typename Body>
  [[gnu::target(BRINDLECAST_SSSE3_TARGET), gnu::flatten, gnu::noinline]] static decltype(auto)
  run_apart(Body& body) {
    return body.template operator()<Ssse3Vectors>();
  }
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_SSSE3_H_
