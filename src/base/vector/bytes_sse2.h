// The kernel of SSE2 (every x86-64 processor): 16 bytes a register, one
// movemask a register and question.
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_SSE2_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_SSE2_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "base/vector/bytes_portable.h"

namespace brindlecast {

struct Sse2Vectors {
  template <size_t N>
  struct Bytes {
    static_assert(N == 16 || N == 32 || N == 64);
    static constexpr size_t kLanes = N / 16;
    __m128i lane[kLanes];

    static Bytes load(const char* p) {
      Bytes b;
      for (size_t i = 0; i < kLanes; ++i)
        b.lane[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      return b;
    }

    void store(char* p) const {
      for (size_t i = 0; i < kLanes; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * i), lane[i]);
    }

    template <typename... Chars>
    uint64_t equal(Chars... chars) const {
      return mask([&](__m128i v) {
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(chars))))),
         ...);
        return hits;
      });
    }

    // SSE2 has no table lookup: the compares of equal().
    template <char... kChars>
    uint64_t equal_by_nibble() const {
      (void)detail::NibbleTable<kChars...>::kDistinct;
      return equal(kChars...);
    }

    // b - lo, wrapping, is at most hi - lo, unsigned.
    uint64_t in_range(unsigned char lo, unsigned char hi) const {
      const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
      const __m128i width = _mm_set1_epi8(static_cast<char>(hi - lo));
      return mask([&](__m128i v) {
        __m128i x = _mm_sub_epi8(v, low);
        return _mm_cmpeq_epi8(_mm_min_epu8(x, width), x);
      });
    }

    uint64_t high() const {
      return mask([](__m128i v) { return v; });
    }

    // psadbw sums each 8 bytes.
    uint64_t sum() const {
      __m128i total = _mm_setzero_si128();
      for (size_t i = 0; i < kLanes; ++i)
        total = _mm_add_epi64(total, _mm_sad_epu8(lane[i], _mm_setzero_si128()));
      return static_cast<uint64_t>(_mm_cvtsi128_si64(total)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
    }

   private:
    // Bit 16 i + j: the top bit of byte j of what `test` makes of lane i.
    template <typename Test>
    uint64_t mask(Test test) const {
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i)
        m |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(test(lane[i])))} << (16 * i);
      return m;
    }
  };

  // Nothing faster than one bit at a time here.
  static uint64_t drop_low_bits(uint64_t mask, uint64_t n) {
    return PortableVectors::drop_low_bits(mask, n);
  }

  // No registers for the UTF-8 check: its lookups take SSSE3 (bytes_ssse3.h).
  static constexpr bool kChecksUtf8 = false;

  // x86-64's baseline: no target.
  template <typename Body>
  static decltype(auto) run(Body& body) {
    return body.template operator()<Sse2Vectors>();
  }

  template <typename Body>
  [[gnu::noinline]] static decltype(auto) run_apart(Body& body) {
    return body.template operator()<Sse2Vectors>();
  }
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_SSE2_H_
