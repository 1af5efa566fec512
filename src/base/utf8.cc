#include "base/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/messages.h"
#include "base/vector/utf8_tables.h"

namespace brindlecast {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Skips the leading run of ASCII bytes, eight at a time while it can.
const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 32) {
    uint64_t a, b, c, d;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    std::memcpy(&d, p + 24, 8);
    if (((a | b | c | d) & kHighBits) != 0)
      break;
    p += 32;
  }
  while (end - p >= 8) {
    uint64_t a;
    std::memcpy(&a, p, 8);
    if ((a & kHighBits) != 0)
      break;
    p += 8;
  }
  while (p < end && *p < 0x80)
    ++p;
  return p;
}

// A table of utf8_tables.h in every 16-byte lane of a register of kBytes
// bytes, as R::lookup() wants it.
template <size_t kBytes>
constexpr std::array<uint8_t, kBytes> in_every_lane(const Utf8Tables::Table& table) {
  std::array<uint8_t, kBytes> bytes{};
  for (size_t i = 0; i < kBytes; ++i)
    bytes[i] = table[i % 16];
  return bytes;
}

// kIncompleteMax in the last 16 bytes of a register of kBytes bytes, 255
// (nothing is above it) in those before: only the last three bytes of a
// block can begin a sequence that runs on past it.
template <size_t kBytes>
constexpr std::array<uint8_t, kBytes> incomplete_max_at_end() {
  std::array<uint8_t, kBytes> bytes{};
  for (size_t i = 0; i < kBytes; ++i)
    bytes[i] = i + 16 < kBytes ? 255 : Utf8Tables::kIncompleteMax[i % 16];
  return bytes;
}

// Whether the 64 bytes at p hold no ill-formed pair of bytes, given the
// bytes before them from `begin` on (the R::kBytes before p must be
// readable when p > begin); sets `*pending` when a sequence runs on past
// them. Written once over the registers of a kernel: it is compiled for the
// kernel's instruction set where its run(), through with_kernel(), inlines
// it.
template <VectorRegisters R>
bool utf8_block_well_formed(const unsigned char* begin, const unsigned char* p, bool* pending) {
  using Register = typename R::Register;
  static constexpr auto kByte1High = in_every_lane<R::kBytes>(Utf8Tables::kByte1High);
  static constexpr auto kByte1Low = in_every_lane<R::kBytes>(Utf8Tables::kByte1Low);
  static constexpr auto kByte2High = in_every_lane<R::kBytes>(Utf8Tables::kByte2High);
  static constexpr auto kIncompleteMax = incomplete_max_at_end<R::kBytes>();
  Register previous = p == begin ? R::splat(0) : R::load(p - R::kBytes);
  Register errors = R::splat(0);
  for (size_t i = 0; i < 64 / R::kBytes; ++i) {
    Register input = R::load(p + R::kBytes * i);
    // Each pair of neighbouring bytes looked up in the three tables.
    Register prev1 = R::template previous<1>(input, previous);
    Register byte_1_high = R::lookup(R::constant(kByte1High), R::high_nibbles(prev1));
    Register byte_1_low = R::lookup(R::constant(kByte1Low), R::both(prev1, R::splat(0x0F)));
    Register byte_2_high = R::lookup(R::constant(kByte2High), R::high_nibbles(input));
    Register special = R::both(R::both(byte_1_high, byte_1_low), byte_2_high);
    // A byte two after a three- or four-byte lead, or three after a
    // four-byte lead, must be a continuation: there "continuation after
    // continuation" is no error, and its absence is one.
    Register prev2 = R::template previous<2>(input, previous);
    Register prev3 = R::template previous<3>(input, previous);
    Register third = R::subtract_saturated(prev2, R::splat(0xE0 - 0x80));
    Register fourth = R::subtract_saturated(prev3, R::splat(0xF0 - 0x80));
    Register must_continue = R::both(R::either(third, fourth), R::splat(0x80));
    errors = R::either(errors, R::differ(must_continue, special));
    previous = input;
  }
  if (R::any(errors))
    return false;
  *pending = R::any(R::subtract_saturated(previous, R::constant(kIncompleteMax)));
  return true;
}

// Length of a prefix of [begin, end) that is surely well-formed UTF-8 and
// ends where a character starts (0 when nothing is known), for the kernel
// V: the head start of the byte-by-byte check, which goes on from there and
// names any problem exactly. Blocks of ASCII (the common case) are passed
// over by the kernel's mask of high bytes, 64 bytes a question; the others
// go through the UTF-8 block test on its registers. Kernels without them
// know nothing.
template <typename V>
size_t well_formed_prefix(const unsigned char* begin, const unsigned char* end) {
  if constexpr (!V::kChecksUtf8) {
    return 0;
  } else {
    const unsigned char* p = begin;
    bool pending = false;  // a sequence runs on past `p`
    while (end - p >= 64) {
      if (V::template Bytes<64>::load(reinterpret_cast<const char*>(p)).high() == 0) {
        if (pending)  // all ASCII, but a sequence was cut short before it
          break;
      } else if (!utf8_block_well_formed<typename V::Registers>(begin, p, &pending)) {
        break;
      }
      p += 64;
    }
    // Back to the start of a sequence that runs on past p, if any: all
    // before it is well-formed.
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
}

size_t well_formed_prefix(const unsigned char* begin, const unsigned char* end, Kernel kernel) {
  if (end - begin < 64)
    return 0;
  return with_kernel(kernel, [&]<typename V>() { return well_formed_prefix<V>(begin, end); });
}

}  // namespace

size_t validate_utf8(const char* data, size_t size, bool at_end, Utf8Problem* problem,
                     Kernel kernel) {
  const auto* begin = reinterpret_cast<const unsigned char*>(data);
  const auto* end = begin + size;
  const auto* p = begin + well_formed_prefix(begin, end, kernel);
  auto fail = [&](const char* what, const unsigned char* at, size_t length = 1) {
    problem->what = what;
    problem->byte = *at;
    problem->offset = static_cast<size_t>(at - begin);
    problem->length = length;
    return static_cast<size_t>(p - begin);
  };
  while (true) {
    p = skip_ascii(p, end);
    if (p == end)
      return size;
    unsigned char b0 = *p;
    size_t need;
    // The second byte's allowed range rules out overlong forms, surrogates
    // and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0xC0)
      return fail(messages::kUnexpectedContinuation, p);
    if (b0 < 0xC2)
      return fail(messages::kOverlongEncoding, p);
    if (b0 < 0xE0) {
      need = 1;
    } else if (b0 < 0xF0) {
      need = 2;
      if (b0 == 0xE0)
        lo = 0xA0;
      if (b0 == 0xED)
        hi = 0x9F;
    } else if (b0 < 0xF5) {
      need = 3;
      if (b0 == 0xF0)
        lo = 0x90;
      if (b0 == 0xF4)
        hi = 0x8F;
    } else {
      return fail(messages::kCannotStartSequence, p);
    }
    for (size_t i = 1; i <= need; ++i) {
      if (p + i == end) {
        if (!at_end) {
          problem->what = nullptr;
          return static_cast<size_t>(p - begin);
        }
        return fail(messages::kCutShortAtEnd, p, i);
      }
      unsigned char b = p[i];
      if (i == 1 && is_utf8_continuation(b) && (b < lo || b > hi)) {
        if (b0 == 0xED)
          return fail(messages::kEncodedSurrogate, p);
        if (b0 == 0xF4)
          return fail(messages::kAboveUnicodeRange, p);
        return fail(messages::kOverlongEncoding, p);
      }
      if (!is_utf8_continuation(b))
        return fail(messages::kCutShortByOtherByte, p, i);
    }
    p += need + 1;
  }
}

bool is_valid_utf8(const char* data, size_t size) {
  Utf8Problem problem;
  return validate_utf8(data, size, true, &problem) == size;
}

}  // namespace brindlecast
