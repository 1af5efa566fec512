// The byte masks of base/byte_masks.h with AVX2: 32 bytes a register, one
// movemask a register and question. Every member is compiled for AVX2
// alone, so that the code around it runs on any x86-64 processor;
// with_kernel() calls it only where the processor and the system allow it.
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_AVX2_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_AVX2_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#include "base/vector/bytes_sse2.h"
#include "base/vector/utf8_tables.h"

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

    // Writes the N bytes at p.
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] void store(char* p) const {
      for (size_t i = 0; i < kLanes; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * i), lane[i]);
    }

    // Bytes equal to any of `chars`.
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

    // equal(kChars...), for ASCII characters whose low four bits all
    // differ: each byte looks up the entry of its low four bits in
    // NibbleTable and is one of them if it equals it (a byte from 0x80 on
    // looks up 0).
    template <char... kChars>
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t equal_by_nibble() const {
      const __m256i table = _mm256_broadcastsi128_si256(
          _mm_load_si128(reinterpret_cast<const __m128i*>(NibbleTable<kChars...>::kBytes.data())));
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i) {
        __m256i hits = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, lane[i]), lane[i]);
        m |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hits))} << (32 * i);
      }
      return m;
    }

    // Bytes from `lo` to `hi`, both included: b - lo, wrapping, is at most
    // hi - lo, unsigned.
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

    // Bytes from 0x80 on: those of non-ASCII characters.
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t high() const {
      uint64_t m = 0;
      for (size_t i = 0; i < kLanes; ++i)
        m |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lane[i]))} << (32 * i);
      return m;
    }

    // The N bytes added up, unsigned: vpsadbw sums each 8 bytes.
    [[gnu::target(BRINDLECAST_AVX2_TARGET)]] uint64_t sum() const {
      __m256i total = _mm256_setzero_si256();
      for (size_t i = 0; i < kLanes; ++i)
        total = _mm256_add_epi64(total, _mm256_sad_epu8(lane[i], _mm256_setzero_si256()));
      __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total),
                                   _mm256_extracti128_si256(total, 1));
      return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
  };

  // 16 bytes are SSE2's.
  template <size_t N>
  using Bytes = std::conditional_t<N == 16, Sse2Vectors::Bytes<16>, Wide<N>>;

  // `mask` without its `n` lowest set bits, one at a time: pdep would do it
  // in one step, but takes hundreds of cycles on AMD processors before Zen 3,
  // which have AVX2. The scanners ask with the same small n line after
  // line (the column's index): the first few cases are spelled out, so
  // that column 3 takes a jump and two blsr (6 instructions where the loop,
  // testing n and the mask each time, took 11).
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static uint64_t drop_low_bits(uint64_t mask,
                                                                        uint64_t n) {
    switch (n) {
      case 0: return mask;
      case 1: return _blsr_u64(mask);
      case 2: return _blsr_u64(_blsr_u64(mask));
      case 3: return _blsr_u64(_blsr_u64(_blsr_u64(mask)));
      default: return Sse2Vectors::drop_low_bits(_blsr_u64(_blsr_u64(_blsr_u64(mask))), n - 3);
    }
  }

  // The UTF-8 block test of bytes_ssse3.h, 32 bytes a register with the
  // tables in both halves; the 32 bytes before p must be readable when
  // p > begin.
  static constexpr bool kChecksUtf8 = true;
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static bool utf8_block_well_formed(
      const unsigned char* begin, const unsigned char* p, bool* pending) {
    __m256i in0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i in1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i previous = p == begin ? _mm256_setzero_si256()
                                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 32));
    __m256i errors = _mm256_or_si256(utf8_errors(in0, previous), utf8_errors(in1, in0));
    if (!_mm256_testz_si256(errors, errors))
      return false;
    // Only the last three bytes can begin a sequence that runs on: the upper
    // half's entries of the table.
    const __m256i max = upper_table(Utf8Tables::kIncompleteMax, std::make_index_sequence<32>());
    __m256i incomplete = _mm256_subs_epu8(in1, max);
    *pending = !_mm256_testz_si256(incomplete, incomplete);
    return true;
  }

  // Runs `body` for this instruction set; `flatten` compiles all it calls
  // (in this file) into one function for AVX2 and BMI.
  template <typename Body>
  [[gnu::target(BRINDLECAST_AVX2_TARGET), gnu::flatten]] static decltype(auto) run(Body& body) {
    return body.template operator()<Avx2Vectors>();
  }

  // run(), but as a function of its own, never inlined into its caller:
  // for a hot loop that a larger function around it would starve of
  // registers.
  template <typename Body>
  [[gnu::target(BRINDLECAST_AVX2_TARGET), gnu::flatten, gnu::noinline]]
  static decltype(auto) run_apart(Body& body) {
    return body.template operator()<Avx2Vectors>();
  }

 private:
  // A table of utf8_tables.h in both halves of a register; in the upper one
  // alone, all ones below. Built from its bytes, so that the compiler takes
  // it for the constant it is.
  template <size_t... kI>
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static __m256i table(const Utf8Tables::Table& t,
                                                                std::index_sequence<kI...>) {
    return _mm256_setr_epi8(static_cast<char>(t[kI % 16])...);
  }
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static __m256i table(const Utf8Tables::Table& t) {
    return table(t, std::make_index_sequence<32>());
  }
  template <size_t... kI>
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static __m256i upper_table(
      const Utf8Tables::Table& t, std::index_sequence<kI...>) {
    return _mm256_setr_epi8(static_cast<char>(kI < 16 ? 0xFF : t[kI % 16])...);
  }

  // Error bits of the 32 bytes `input`, `previous` being the 32 bytes
  // before, as Ssse3Vectors finds them. The pairs that straddle the halves
  // come from the register that joins the upper half of `previous` with the
  // lower half of `input`.
  [[gnu::target(BRINDLECAST_AVX2_TARGET)]] static __m256i utf8_errors(__m256i input,
                                                                     __m256i previous) {
    const __m256i low_nibble = _mm256_set1_epi8(0x0F);
    __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
    __m256i prev1 = _mm256_alignr_epi8(input, joined, 15);
    __m256i byte_1_high = _mm256_shuffle_epi8(
        table(Utf8Tables::kByte1High), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble));
    __m256i byte_1_low =
        _mm256_shuffle_epi8(table(Utf8Tables::kByte1Low), _mm256_and_si256(prev1, low_nibble));
    __m256i byte_2_high = _mm256_shuffle_epi8(
        table(Utf8Tables::kByte2High), _mm256_and_si256(_mm256_srli_epi16(input, 4), low_nibble));
    __m256i special = _mm256_and_si256(_mm256_and_si256(byte_1_high, byte_1_low), byte_2_high);
    __m256i prev2 = _mm256_alignr_epi8(input, joined, 14);
    __m256i prev3 = _mm256_alignr_epi8(input, joined, 13);
    __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                             _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must_continue, special);
  }
};

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_AVX2_H_
