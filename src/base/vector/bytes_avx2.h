// The kernel of AVX2: 32 bytes a register, one movemask a register and
// question. Every member is compiled for AVX2 alone, so that the code around
// it runs on any x86-64 processor; with_kernel() calls it only where the
// processor and the system allow it.
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_AVX2_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_AVX2_H_

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/vector/bytes_sse2.h"

namespace brindlecast {

#define BRINDLECAST_AVX2_TARGET "avx2,bmi,bmi2,popcnt"

struct Avx2Vectors {
  template <size_t N>
  struct Wide {
    static_assert(N == 32 || N == 64);
    static constexpr size_t kLanes = N / 32;
    __m256i lane[kLanes];

    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Wide load(const char* p) {
      Wide b;
      for (size_t i = 0; i < kLanes; ++i)
        b.lane[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      return b;
    }

    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] void store(char* p) const {
      for (size_t i = 0; i < kLanes; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * i), lane[i]);
    }

    template <typename... Chars>
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t equal(Chars... chars) const {
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i) {
        __m256i hits = _mm256_setzero_si256();
        ((hits = _mm256_or_si256(
              hits, _mm256_cmpeq_epi8(lane[i], _mm256_set1_epi8(static_cast<char>(chars))))),
         ...);
        m |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hits))} << (32 * i);
      }
      return m;
    }

    // Each byte looks up the entry of its low four bits in NibbleTable and is
    // one of them if it equals it (a byte from 0x80 on looks up 0).
    template <char... kChars>
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t equal_by_nibble() const {
      const __m256i table = _mm256_broadcastsi128_si256(_mm_load_si128(
          reinterpret_cast<const __m128i*>(detail::NibbleTable<kChars...>::kBytes.data())));
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i) {
        __m256i hits = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, lane[i]), lane[i]);
        m |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hits))} << (32 * i);
      }
      return m;
    }

    // b - lo, wrapping, is at most hi - lo, unsigned.
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t in_range(unsigned char lo,
                                                               unsigned char hi) const {
      const __m256i low = _mm256_set1_epi8(static_cast<char>(lo));
      const __m256i width = _mm256_set1_epi8(static_cast<char>(hi - lo));
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i) {
        __m256i x = _mm256_sub_epi8(lane[i], low);
        __m256i in = _mm256_cmpeq_epi8(_mm256_min_epu8(x, width), x);
        m |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(in))} << (32 * i);
      }
      return m;
    }

    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t high() const {
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i)
        m |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lane[i]))} << (32 * i);
      return m;
    }

    // vpsadbw sums each 8 bytes.
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t sum() const {
      __m256i total = _mm256_setzero_si256();
      for (size_t i = 0; i < kLanes; ++i)
        total = _mm256_add_epi64(total, _mm256_sad_epu8(lane[i], _mm256_setzero_si256()));
      __m128i half =
          _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
      return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
  };

  // 16 bytes are SSE2's.
  template <size_t N>
  using Bytes = std::conditional_t<N == 16, Sse2Vectors::Bytes<16>, Wide<N>>;

  // One bit at a time: pdep would do it in one step, but takes hundreds of
  // cycles on AMD processors before Zen 3, which have AVX2. The scanners ask
  // with the same small n line after line (the column's index): the first few
  // cases are spelled out, so that column 3 takes a jump and two blsr (6
  // instructions where the loop, testing n and the mask each time, took 11).
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static uint64_t drop_low_bits(uint64_t mask,
                                                                         uint64_t n) {
    switch (n) {
      case 0:
        return mask;
      case 1:
        return _blsr_u64(mask);
      case 2:
        return _blsr_u64(_blsr_u64(mask));
      case 3:
        return _blsr_u64(_blsr_u64(_blsr_u64(mask)));
      default:
        return Sse2Vectors::drop_low_bits(_blsr_u64(_blsr_u64(_blsr_u64(mask))), n - 3);
    }
  }

  // Registers of 32 bytes, as Ssse3Vectors::Registers but two lanes of 16
  // each: vpshufb looks up in each lane alone, and vpalignr pairs bytes
  // within each lane, so previous() joins the upper lane of `before` with
  // the lower lane of the register first.
  static constexpr bool kChecksUtf8 = true;
  struct Registers {
    struct Register {
      __m256i v;
    };
    static constexpr size_t kBytes = 32;

    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register load(const unsigned char* p) {
      return Register{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register constant(
        const std::array<uint8_t, kBytes>& bytes) {
      return constant(bytes, std::make_index_sequence<kBytes>());
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register splat(uint8_t b) {
      return Register{_mm256_set1_epi8(static_cast<char>(b))};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register lookup(Register table,
                                                                    Register indices) {
      return Register{_mm256_shuffle_epi8(table.v, indices.v)};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register high_nibbles(Register r) {
      return Register{_mm256_and_si256(_mm256_srli_epi16(r.v, 4), _mm256_set1_epi8(0x0F))};
    }
    template <int kK>
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register previous(Register r, Register before) {
      __m256i joined = _mm256_permute2x128_si256(before.v, r.v, 0x21);
      return Register{_mm256_alignr_epi8(r.v, joined, 16 - kK)};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register subtract_saturated(Register a,
                                                                                Register b) {
      return Register{_mm256_subs_epu8(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register both(Register a, Register b) {
      return Register{_mm256_and_si256(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register either(Register a, Register b) {
      return Register{_mm256_or_si256(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register differ(Register a, Register b) {
      return Register{_mm256_xor_si256(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static bool any(Register r) {
      return !_mm256_testz_si256(r.v, r.v);
    }

   private:
    template <size_t... kI>
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static Register constant(
        const std::array<uint8_t, kBytes>& bytes, std::index_sequence<kI...>) {
      return Register{_mm256_setr_epi8(static_cast<char>(bytes[kI])...)};
    }
  };

  // `flatten` compiles all that `body` calls (in this file) into one
  // function for AVX2 and BMI.
  template <typename Body>
  [[gnu::target(BRINDLECAST_AVX2_TARGET), gnu::flatten]] static decltype(auto) run(Body& body) {
    return body.template operator()<Avx2Vectors>();
  }

  template <typename Body>
  [[gnu::target(BRINDLECAST_AVX2_TARGET), gnu::flatten, gnu::noinline]] static decltype(auto)
  run_apart(Body& body) {
    return body.template operator()<Avx2Vectors>();
  }
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_AVX2_H_
