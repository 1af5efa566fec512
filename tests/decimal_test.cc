/*
 * Checks that write_decimal writes the same digits as std::to_string for small values, the top of
 * the range, both edges of each digit length and ten thousand seeded random numbers.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using namespace brindlecast;

namespace {

std::string written(uint64_t n) {
  // UINT64_MAX has 20 digits.
  char text[20 + 8];
  return std::string(text, write_decimal(text, n));
}

// Every length from 1 to 20 digits, at both of its edges, and numbers
// between them.
TEST(Decimal, WritesWhatToStringWrites) {
  std::vector<uint64_t> numbers = {0, 1, 7, UINT64_MAX, UINT64_MAX - 1};
  for (uint64_t power = 10; power <= UINT64_MAX / 10; power *= 10) {
    for (uint64_t n : {power - 1, power, power + 1, power * 9 + power - 1})
      numbers.push_back(n);
  }
  numbers.push_back(uint64_t{10000000000000000000u} - 1);
  numbers.push_back(uint64_t{10000000000000000000u});
  std::mt19937_64 random(42);
  // Shifting right by 0 to 63 bits spreads the numbers over every bit width.
  for (int i = 0; i < 10000; ++i)
    numbers.push_back(random() >> (random() % 64));
  for (uint64_t n : numbers)
    ASSERT_EQ(written(n), std::to_string(n));
}

}  // namespace
