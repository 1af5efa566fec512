// Decimal digits of an unsigned number, written fast: for the line numbers
// of warnings, which a file may draw on every one of its lines.
#ifndef BRINDLECAST_BASE_DECIMAL_H_
#define BRINDLECAST_BASE_DECIMAL_H_

#include <cstdint>
#include <cstring>

namespace brindlecast {

namespace detail {

// "00" to "99", two characters each.
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The eight digits of n (below 10^8), leading zeros included, at p. The four
// pairs depend on n alone, not on each other.
inline void put_eight_digits(char* p, uint32_t n) {
  uint32_t high = n / 10000, low = n % 10000;
  std::memcpy(p, kPairs + 2 * (high / 100), 2);
  std::memcpy(p + 2, kPairs + 2 * (high % 100), 2);
  std::memcpy(p + 4, kPairs + 2 * (low / 100), 2);
  std::memcpy(p + 6, kPairs + 2 * (low % 100), 2);
}

// The number of digits of n (below 10^8).
inline int short_length(uint32_t n) {
  return 1 + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000) + (n >= 100000) + (n >= 1000000) +
         (n >= 10000000);
}

}  // namespace detail

// Writes `n` in decimal (no sign, no leading zeros) at `p` and returns the
// end of the digits. It may write up to 8 bytes beyond that end, which the
// caller must have room for and may overwrite.
inline char* write_decimal(char* p, uint64_t n) {
  using namespace detail;
  if (n < 100000000) {
    char digits[16] = {};
    put_eight_digits(digits, static_cast<uint32_t>(n));
    int length = short_length(static_cast<uint32_t>(n));
    std::memcpy(p, digits + 8 - length, 8);
    return p + length;
  }
  // The digits above the last eight, then those eight.
  p = write_decimal(p, n / 100000000);
  put_eight_digits(p, static_cast<uint32_t>(n % 100000000));
  return p + 8;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_DECIMAL_H_
