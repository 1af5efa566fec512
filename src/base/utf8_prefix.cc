// The UTF-8 prefix check of utf8_prefix.h: SSSE3 where the processor has
// it, AVX2 with the kernels that have it, nothing elsewhere.
#include "base/vector/utf8_prefix.h"

#include <cstdint>

#include "base/utf8.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define BRINDLECAST_SSSE3_UTF8 1
#endif

#ifdef BRINDLECAST_SSSE3_UTF8

namespace {

// Text in scripts other than Latin is mostly multi-byte: checking it byte by
// byte costs some 17 instructions a byte. This checks 64 bytes at a time by
// table look-ups on nibbles (the method of Keiser and Lemire, "Validating
// UTF-8 in less than one instruction per byte", 2021). It only answers how
// far the data is surely well-formed; the byte-by-byte check below goes on
// from there and names any problem exactly.

// The classes of error that a pair of bytes can show; a pair is ill-formed
// when all three look-ups (high and low nibble of the first byte, high
// nibble of the second) share a class.
constexpr uint8_t kTooShort = 1 << 0;   // lead, then no continuation
constexpr uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF
constexpr uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;
constexpr uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;   // continuation, then continuation
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i table(uint8_t a0, uint8_t a1, uint8_t a2,
                                                      uint8_t a3, uint8_t a4, uint8_t a5,
                                                      uint8_t a6, uint8_t a7, uint8_t a8,
                                                      uint8_t a9, uint8_t a10, uint8_t a11,
                                                      uint8_t a12, uint8_t a13, uint8_t a14,
                                                      uint8_t a15) {
  return _mm_setr_epi8(static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2),
                       static_cast<char>(a3), static_cast<char>(a4), static_cast<char>(a5),
                       static_cast<char>(a6), static_cast<char>(a7), static_cast<char>(a8),
                       static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
                       static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14),
                       static_cast<char>(a15));
}

// The three look-up tables, by high and low nibble of the first byte of a
// pair and high nibble of the second.
struct Tables {
  __m128i byte_1_high, byte_1_low, byte_2_high;
};

__attribute__((target("ssse3"))) inline Tables tables() {
  const __m128i byte_1_high_table =
      table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
            kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
            kTooShort | kOverlong3 | kSurrogate,
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const __m128i byte_1_low_table =
      table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
            kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000);
  const __m128i byte_2_high_table =
      table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            kTooShort,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort,
            kTooShort, kTooShort);
  return {byte_1_high_table, byte_1_low_table, byte_2_high_table};
}

// Error bits of the 16 bytes `input`, `previous` being the 16 bytes before.
__attribute__((target("ssse3"))) inline __m128i block_errors(__m128i input, __m128i previous) {
  const Tables t = tables();
  const __m128i byte_1_high_table = t.byte_1_high;
  const __m128i byte_1_low_table = t.byte_1_low;
  const __m128i byte_2_high_table = t.byte_2_high;
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  auto high_nibbles = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 4), low_nibble); };

  __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  __m128i byte_1_high = _mm_shuffle_epi8(byte_1_high_table, high_nibbles(prev1));
  __m128i byte_1_low = _mm_shuffle_epi8(byte_1_low_table, _mm_and_si128(prev1, low_nibble));
  __m128i byte_2_high = _mm_shuffle_epi8(byte_2_high_table, high_nibbles(input));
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

// Nonzero where the last bytes of `input` begin a sequence that goes on
// past them.
__attribute__((target("ssse3"))) inline __m128i incomplete_end(__m128i input) {
  const __m128i max = table(255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                            0xF0 - 1, 0xE0 - 1, 0xC0 - 1);
  return _mm_subs_epu8(input, max);
}

// Whether the 64 bytes at p (`begin` <= p) hold no ill-formed pair, given
// what comes before them; sets `*pending` when a sequence runs on past them.
__attribute__((target("ssse3"))) bool block_well_formed(const unsigned char* begin,
                                                        const unsigned char* p, bool* pending) {
  auto nonzero = [](__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
  };
  __m128i in[4];
  for (int i = 0; i < 4; ++i)
    in[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  __m128i previous =
      p == begin ? _mm_setzero_si128() : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
  __m128i errors = block_errors(in[0], previous);
  for (int i = 1; i < 4; ++i)
    errors = _mm_or_si128(errors, block_errors(in[i], in[i - 1]));
  if (nonzero(errors))
    return false;
  *pending = nonzero(incomplete_end(in[3]));
  return true;
}

// The same with AVX2: 32 bytes a register, the tables in both halves. The
// pairs that straddle the halves come from the register that joins the
// upper half of the one before with the lower half of this one.
#define BRINDLECAST_UTF8_AVX2 "avx2,bmi,bmi2,popcnt"

__attribute__((target(BRINDLECAST_UTF8_AVX2))) inline __m256i block_errors_avx2(
    __m256i input, __m256i previous) {
  const Tables t = tables();
  const __m256i byte_1_high_table = _mm256_broadcastsi128_si256(t.byte_1_high);
  const __m256i byte_1_low_table = _mm256_broadcastsi128_si256(t.byte_1_low);
  const __m256i byte_2_high_table = _mm256_broadcastsi128_si256(t.byte_2_high);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
  __m256i prev1 = _mm256_alignr_epi8(input, joined, 15);
  __m256i byte_1_high = _mm256_shuffle_epi8(byte_1_high_table,
                                             _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble));
  __m256i byte_1_low = _mm256_shuffle_epi8(byte_1_low_table, _mm256_and_si256(prev1, low_nibble));
  __m256i byte_2_high = _mm256_shuffle_epi8(byte_2_high_table,
                                             _mm256_and_si256(_mm256_srli_epi16(input, 4), low_nibble));
  __m256i special = _mm256_and_si256(_mm256_and_si256(byte_1_high, byte_1_low), byte_2_high);
  __m256i prev2 = _mm256_alignr_epi8(input, joined, 14);
  __m256i prev3 = _mm256_alignr_epi8(input, joined, 13);
  __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                           _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must_continue, special);
}

__attribute__((target(BRINDLECAST_UTF8_AVX2))) bool block_well_formed_avx2(
    const unsigned char* begin, const unsigned char* p, bool* pending) {
  __m256i in0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i in1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  __m256i previous = p == begin ? _mm256_setzero_si256()
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 32));
  __m256i errors = _mm256_or_si256(block_errors_avx2(in0, previous), block_errors_avx2(in1, in0));
  if (!_mm256_testz_si256(errors, errors))
    return false;
  const __m256i max = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
      static_cast<char>(0xC0 - 1));
  __m256i incomplete = _mm256_subs_epu8(in1, max);
  *pending = !_mm256_testz_si256(incomplete, incomplete);
  return true;
}

// The block check for the kernel V: SSSE3's, and AVX2's for the kernels that
// have it.
template <typename V>
bool block_well_formed_for(const unsigned char* begin, const unsigned char* p, bool* pending) {
  return block_well_formed(begin, p, pending);
}
template <>
bool block_well_formed_for<Avx2Vectors>(const unsigned char* begin, const unsigned char* p,
                                        bool* pending) {
  return block_well_formed_avx2(begin, p, pending);
}
template <>
bool block_well_formed_for<Avx512Vectors>(const unsigned char* begin, const unsigned char* p,
                                          bool* pending) {
  return block_well_formed_avx2(begin, p, pending);
}

// Length of a prefix of [begin, end) that is surely well-formed UTF-8 and
// ends where a character starts. Blocks of ASCII (the common case) are
// passed over by the kernel's mask of high bytes, 64 bytes a question; the
// others go through the nibble look-ups.
template <typename V>
size_t well_formed_prefix(const unsigned char* begin, const unsigned char* end) {
  const unsigned char* p = begin;
  bool pending = false;  // a sequence runs on past `p`
  while (end - p >= 64) {
    if (V::template Bytes<64>::load(reinterpret_cast<const char*>(p)).high() == 0) {
      if (pending)  // all ASCII, but a sequence was cut short before it
        break;
    } else if (!block_well_formed_for<V>(begin, p, &pending)) {
      break;
    }
    p += 64;
  }
  // Back to the start of a sequence that runs on past p, if any: all before
  // it is well-formed.
  const unsigned char* start = p;
  for (int back = 1; back <= 3 && p - back >= begin; ++back) {
    unsigned char b = p[-back];
    if (is_utf8_continuation(b))
      continue;
    size_t length = utf8_sequence_length(b);
    if (static_cast<size_t>(back) < length)
      start = p - back;
    break;
  }
  return static_cast<size_t>(start - begin);
}

bool has_ssse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

}  // namespace

#endif  // BRINDLECAST_SSSE3_UTF8

size_t well_formed_utf8_prefix(const unsigned char* begin, const unsigned char* end,
                               Kernel kernel) {
#ifdef BRINDLECAST_SSSE3_UTF8
  // SSSE3 comes with every processor that has AVX2.
  if (kernel != Kernel::kPortable && end - begin >= 64 && has_ssse3())
    return with_kernel(kernel, [&]<typename V>() { return well_formed_prefix<V>(begin, end); });
#endif
  (void)begin;
  (void)end;
  (void)kernel;
  return 0;
}
