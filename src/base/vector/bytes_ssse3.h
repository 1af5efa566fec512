// The byte masks of base/byte_masks.h with SSSE3: SSE2's masks, and the
// block test of the UTF-8 check, which looks bytes up by nibble (pshufb)
// and pairs them across registers (palignr). Compiled for SSSE3 alone, as
// bytes_avx2.h explains.
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_SSSE3_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_SSSE3_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include <immintrin.h>

#include "base/vector/bytes_sse2.h"
#include "base/vector/utf8_tables.h"

#define BRINDLECAST_SSSE3_TARGET "ssse3"

struct Ssse3Vectors {
  template <size_t N>
  using Bytes = Sse2Vectors::Bytes<N>;

  static uint64_t drop_low_bits(uint64_t mask, uint64_t n) {
    return Sse2Vectors::drop_low_bits(mask, n);
  }

  // Whether the 64 bytes at p (`begin` <= p, and the 16 before p readable
  // when p > begin) hold no ill-formed pair of bytes, given what comes
  // before them; sets `*pending` when a sequence runs on past them.
  static constexpr bool kChecksUtf8 = true;
  [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static bool utf8_block_well_formed(
      const unsigned char* begin, const unsigned char* p, bool* pending) {
    auto nonzero = [](__m128i v) {
      return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
    };
    __m128i in[4];
    for (int i = 0; i < 4; ++i)
      in[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    __m128i previous = p == begin ? _mm_setzero_si128()
                                  : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
    __m128i errors = utf8_errors(in[0], previous);
    for (int i = 1; i < 4; ++i)
      errors = _mm_or_si128(errors, utf8_errors(in[i], in[i - 1]));
    if (nonzero(errors))
      return false;
    *pending = nonzero(_mm_subs_epu8(in[3], table(Utf8Tables::kIncompleteMax)));
    return true;
  }

  // Runs `body` for this instruction set (see Avx2Vectors::run).
  template <typename Body>
  [[gnu::target(BRINDLECAST_SSSE3_TARGET), gnu::flatten]] static decltype(auto) run(Body& body) {
    return body.template operator()<Ssse3Vectors>();
  }

  // run(), but as a function of its own, never inlined into its caller:
  // for a hot loop that a larger function around it would starve of
  // registers.
  template <typename Body>
  [[gnu::target(BRINDLECAST_SSSE3_TARGET), gnu::flatten, gnu::noinline]]
  static decltype(auto) run_apart(Body& body) {
    return body.template operator()<Ssse3Vectors>();
  }

 private:
  // A table of utf8_tables.h in a register, built from its bytes so that the
  // compiler takes it for the constant it is.
  template <size_t... kI>
  [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static __m128i table(const Utf8Tables::Table& t,
                                                                 std::index_sequence<kI...>) {
    return _mm_setr_epi8(static_cast<char>(t[kI])...);
  }
  [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static __m128i table(const Utf8Tables::Table& t) {
    return table(t, std::make_index_sequence<16>());
  }

  // Error bits of the 16 bytes `input`, `previous` being the 16 bytes before.
  [[gnu::target(BRINDLECAST_SSSE3_TARGET)]] static __m128i utf8_errors(__m128i input,
                                                                      __m128i previous) {
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    auto high_nibbles = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 4), low_nibble); };
    __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    __m128i byte_1_high = _mm_shuffle_epi8(table(Utf8Tables::kByte1High), high_nibbles(prev1));
    __m128i byte_1_low =
        _mm_shuffle_epi8(table(Utf8Tables::kByte1Low), _mm_and_si128(prev1, low_nibble));
    __m128i byte_2_high = _mm_shuffle_epi8(table(Utf8Tables::kByte2High), high_nibbles(input));
    __m128i special = _mm_and_si128(_mm_and_si128(byte_1_high, byte_1_low), byte_2_high);
    // A byte two after a three- or four-byte lead, or three after a four-byte
    // lead, must be a continuation: there "continuation after continuation"
    // is no error, and its absence is one.
    __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m128i must_continue =
        _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(must_continue, special);
  }
};

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_SSSE3_H_
