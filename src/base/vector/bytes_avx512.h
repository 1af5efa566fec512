// The kernel of AVX-512BW: 64 bytes a register, and a compare gives the mask
// itself. 16 and 32 bytes are AVX2's. Compiled for AVX-512 member by member,
// as bytes_avx2.h explains.
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_AVX512_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_AVX512_H_

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/vector/bytes_avx2.h"

namespace brindlecast {

#define BRINDLECAST_AVX512_TARGET BRINDLECAST_AVX2_TARGET ",avx512f,avx512bw,avx512vl"

struct Avx512Vectors {
  struct Wide {
    __m512i v;

    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Wide load(const char* p) {
      return Wide{_mm512_loadu_si512(p)};
    }

    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] void store(char* p) const {
      _mm512_storeu_si512(p, v);
    }

    template <typename... Chars>
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] uint64_t equal(Chars... chars) const {
      return (_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(chars))) | ...);
    }

    // A lookup in NibbleTable, as in bytes_avx2.h.
    template <char... kChars>
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] uint64_t equal_by_nibble() const {
      const __m512i table = _mm512_load_si512(detail::NibbleTable<kChars...>::kBytes.data());
      return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, v), v);
    }

    // b - lo, wrapping, is at most hi - lo, unsigned.
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] uint64_t in_range(unsigned char lo,
                                                                 unsigned char hi) const {
      __m512i x = _mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(lo)));
      return _mm512_cmple_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(hi - lo)));
    }

    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] uint64_t high() const {
      return _mm512_movepi8_mask(v);
    }

    // vpsadbw sums each 8 bytes, and the eight sums are added through memory
    // (the instructions that would fold them in registers draw false warnings
    // from this compiler's headers).
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] uint64_t sum() const {
      alignas(64) uint64_t sums[8];
      _mm512_store_si512(sums, _mm512_sad_epu8(v, _mm512_setzero_si512()));
      uint64_t total = 0;
      for (uint64_t s : sums)
        total += s;
      return total;
    }
  };

  template <size_t N>
  using Bytes = std::conditional_t<N == 64, Wide, Avx2Vectors::Bytes<N>>;

  // pdep deposits n ones onto the lowest set bits (fast wherever AVX-512 is).
  // An n known when compiling and below 4 (a scanner's first columns) takes
  // that many blsr instead, of one cycle each where pdep takes three.
  [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static uint64_t drop_low_bits(uint64_t mask,
                                                                           uint64_t n) {
    if (__builtin_constant_p(n) && n <= 3)
      return Avx2Vectors::drop_low_bits(mask, n);
    return n >= 64 ? 0 : mask & ~_pdep_u64((uint64_t{1} << n) - 1, mask);
  }

  // The UTF-8 check's head start, a block of 64 bytes in one register where
  // AVX2 takes two: on the UTF-8 benchmark file (256 MiB, the check alone,
  // our VM's AVX-512 processor) 0.015 to 0.016 s where AVX2's registers took
  // 0.020 to 0.022 s.
  static constexpr bool kChecksUtf8 = true;
  struct Registers {
    struct Register {
      __m512i v;
    };
    static constexpr size_t kBytes = 64;

    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register load(const unsigned char* p) {
      return Register{_mm512_loadu_si512(p)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register constant(
        const std::array<uint8_t, kBytes>& bytes) {
      return Register{_mm512_loadu_si512(bytes.data())};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register splat(uint8_t b) {
      return Register{_mm512_set1_epi8(static_cast<char>(b))};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register lookup(Register table,
                                                                      Register indices) {
      return Register{_mm512_shuffle_epi8(table.v, indices.v)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register high_nibbles(Register r) {
      return Register{_mm512_and_si512(_mm512_srli_epi16(r.v, 4), _mm512_set1_epi8(0x0F))};
    }
    // Byte alignment works within 16-byte lanes: each lane is joined to the
    // one before it (the last of `before` for the first). That lane is taken
    // by a permutation of 8-byte words (valignq, the plainer way, draws a
    // false warning from this compiler's headers).
    template <int kK>
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register previous(Register r,
                                                                        Register before) {
      __m512i lanes_before =
          _mm512_permutex2var_epi64(before.v, _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13), r.v);
      return Register{_mm512_alignr_epi8(r.v, lanes_before, 16 - kK)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register subtract_saturated(Register a,
                                                                                  Register b) {
      return Register{_mm512_subs_epu8(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register both(Register a, Register b) {
      return Register{_mm512_and_si512(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register either(Register a, Register b) {
      return Register{_mm512_or_si512(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static Register differ(Register a, Register b) {
      return Register{_mm512_xor_si512(a.v, b.v)};
    }
    [[gnu::target(BRINDLECAST_AVX512_TARGET)]] static bool any(Register r) {
      return _mm512_test_epi64_mask(r.v, r.v) != 0;
    }
  };

  // As Avx2Vectors::run.
  template <typename Body>
  [[gnu::target(BRINDLECAST_AVX512_TARGET), gnu::flatten]] static decltype(auto) run(Body& body) {
    return body.template operator()<Avx512Vectors>();
  }

  template <typename Body>
  [[gnu::target(BRINDLECAST_AVX512_TARGET), gnu::flatten, gnu::noinline]] static decltype(auto)
  run_apart(Body& body) {
    return body.template operator()<Avx512Vectors>();
  }
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_AVX512_H_
