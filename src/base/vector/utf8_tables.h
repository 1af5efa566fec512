// The look-up tables of the vector UTF-8 check (base/utf8.cc, on the kernels'
// registers): plain data, shared by the instruction sets that look bytes up
// by nibble.
//
// Text in scripts other than Latin is mostly multi-byte: checking it byte by
// byte costs some 17 instructions a byte. The vector check looks up every
// pair of neighbouring bytes in three tables by nibble (the method of Keiser
// and Lemire, "Validating UTF-8 in less than one instruction per byte",
// 2021): the high and the low nibble of the first byte, the high nibble of
// the second. A pair is ill-formed when all three answers share a class of
// error.
#ifndef BRINDLECAST_BASE_VECTOR_UTF8_TABLES_H_
#define BRINDLECAST_BASE_VECTOR_UTF8_TABLES_H_

#include <array>
#include <cstdint>

namespace brindlecast {

struct Utf8Tables {
  // The classes of error that a pair of bytes can show.
  static constexpr uint8_t kTooShort = 1 << 0;   // lead, then no continuation
  static constexpr uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
  static constexpr uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
  static constexpr uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF
  static constexpr uint8_t kSurrogate = 1 << 4;  // ED A0..BF
  static constexpr uint8_t kOverlong2 = 1 << 5;  // C0, C1
  static constexpr uint8_t kTooLarge1000 = 1 << 6;
  static constexpr uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
  static constexpr uint8_t kTwoConts = 1 << 7;   // continuation, then continuation
  static constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

  using Table = std::array<uint8_t, 16>;

  // By the high nibble of the first byte of a pair.
  // clang-format off
  alignas(16) static constexpr Table kByte1High = {
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

  // By its low nibble.
  alignas(16) static constexpr Table kByte1Low = {
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
      kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000};

  // By the high nibble of the second byte.
  alignas(16) static constexpr Table kByte2High = {
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort,
      kTooShort, kTooShort};

  // For the last 16 bytes of a block: a byte above its entry (a lead byte
  // in the last three places that its sequence does not fit after) begins
  // a sequence that runs on past the block.
  alignas(16) static constexpr Table kIncompleteMax = {
      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0xF0 - 1, 0xE0 - 1,
      0xC0 - 1};
  // clang-format on
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_UTF8_TABLES_H_
