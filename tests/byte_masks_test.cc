#include "base/byte_masks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace brindlecast;

namespace {

// What each question should answer, byte by byte, for N bytes of `text`.
template <size_t N, typename Test>
uint64_t expected(const std::string& text, Test test) {
  uint64_t m = 0;
  for (size_t i = 0; i < N; ++i)
    m |= uint64_t{test(static_cast<unsigned char>(text[i]))} << i;
  return m;
}

template <typename Vectors, size_t N>
void check_block(const std::string& text) {
  auto b = Vectors::template Bytes<N>::load(text.data());
  char copy[N];
  b.store(copy);
  EXPECT_EQ(std::string(copy, N), text.substr(0, N));
  EXPECT_EQ(b.equal('\n', '\r'),
            expected<N>(text, [](unsigned char c) { return c == '\n' || c == '\r'; }));
  EXPECT_EQ(b.equal(','), expected<N>(text, [](unsigned char c) { return c == ','; }));
  EXPECT_EQ(b.equal(',', '"', '\r', '\n'), expected<N>(text, [](unsigned char c) {
              return c == ',' || c == '"' || c == '\r' || c == '\n';
            }));
  EXPECT_EQ((b.template equal_by_nibble<',', '"', '\r', '\n'>()),
            expected<N>(text, [](unsigned char c) {
              return c == ',' || c == '"' || c == '\r' || c == '\n';
            }));
  EXPECT_EQ((b.template equal_by_nibble<'\t', ' ', '\x7F'>()),
            expected<N>(text, [](unsigned char c) { return c == '\t' || c == ' ' || c == 0x7F; }));
  EXPECT_EQ(b.equal('\xC2'), expected<N>(text, [](unsigned char c) { return c == 0xC2; }));
  EXPECT_EQ(b.high(), expected<N>(text, [](unsigned char c) { return c >= 0x80; }));
  uint64_t sum = 0;
  for (size_t i = 0; i < N; ++i)
    sum += static_cast<unsigned char>(text[i]);
  EXPECT_EQ(b.sum(), sum);
  for (auto [lo, hi] : {std::pair<int, int>{0x09, 0x0D},
                        {0x1C, 0x20},
                        {0x21, 0x7F},
                        {0x00, 0xFF},
                        {0x80, 0xBF},
                        {0xF5, 0xFF},
                        {0x41, 0x41}}) {
    EXPECT_EQ(b.in_range(static_cast<unsigned char>(lo), static_cast<unsigned char>(hi)),
              expected<N>(text, [&](unsigned char c) { return c >= lo && c <= hi; }))
        << lo << ".." << hi;
  }
}

template <typename Vectors>
void check_all(const std::string& text) {
  check_block<Vectors, 16>(text);
  check_block<Vectors, 32>(text);
  check_block<Vectors, 64>(text);
}

}  // namespace

// The kernels' contract is checked, not only stated: a kernel that claims
// the UTF-8 check without registers, or whose registers lack a member, is
// refused at compile time.
struct ClaimsUtf8WithoutRegisters : PortableVectors {
  static constexpr bool kChecksUtf8 = true;
};
static_assert(!VectorKernel<ClaimsUtf8WithoutRegisters>);
#ifdef BRINDLECAST_X86_KERNELS
struct RegistersWithoutAny : Ssse3Vectors::Registers {
  static bool any(Register) = delete;
};
static_assert(VectorRegisters<Ssse3Vectors::Registers>);
static_assert(!VectorRegisters<RegistersWithoutAny>);
#endif

// Every byte value at every position, in each width, for every instruction
// set this machine can run.
TEST(ByteMasks, EveryByteAtEveryPosition) {
  std::mt19937 random(10);
  for (int round = 0; round < 2000; ++round) {
    std::string text(64, '\0');
    for (char& c : text)
      c = static_cast<char>(round < 256 ? round : random() & 0xFF);
    if (round >= 256)
      for (int i = 0; i < 8; ++i)  // the characters asked about, often
        text[random() % 64] = ",\"\r\n\t \x80\xFF"[i];
    for (Kernel kernel : supported_kernels()) {
      SCOPED_TRACE(kernel_name(kernel));
      with_kernel(kernel, [&]<typename V>() { check_all<V>(text); });
    }
  }
}

// Dropping the n lowest set bits, for every n up to past the number set.
TEST(ByteMasks, DropLowBits) {
  for (uint64_t mask : {uint64_t{0}, uint64_t{1}, uint64_t{0x8000000000000001}, ~uint64_t{0},
                        uint64_t{0x0F0F00000000F0F0}, uint64_t{0x8000000000000000}}) {
    for (uint64_t n : {0, 1, 2, 3, 5, 8, 17, 63, 64, 65, 1000}) {
      uint64_t want = mask;
      for (uint64_t k = 0; k < n && want != 0; ++k)
        want &= want - 1;
      for (Kernel kernel : supported_kernels()) {
        uint64_t got = with_kernel(kernel, [&]<typename V>() { return V::drop_low_bits(mask, n); });
        EXPECT_EQ(got, want) << kernel_name(kernel) << " " << mask << " " << n;
      }
    }
  }
  for (Kernel kernel : supported_kernels())
    EXPECT_EQ(with_kernel(kernel,
                          [&]<typename V>() { return V::drop_low_bits(~uint64_t{0}, UINT64_MAX); }),
              0u);
}

// The portable set runs everywhere and comes first; the program uses the
// last, and on x86-64 never less than SSE2.
TEST(ByteMasks, KernelsSupported) {
  std::vector<Kernel> kernels = supported_kernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front(), Kernel::kPortable);
  EXPECT_EQ(best_kernel(), kernels.back());
#if defined(__x86_64__)
  EXPECT_TRUE(kernel_supported(Kernel::kSse2));
#endif
  for (Kernel kernel : kernels)
    EXPECT_STRNE(kernel_name(kernel), "");
}

TEST(ByteMasks, FirstAndLastBit) {
  EXPECT_EQ(first_bit(1), 0);
  EXPECT_EQ(last_bit(1), 0);
  EXPECT_EQ(first_bit(uint64_t{1} << 63), 63);
  EXPECT_EQ(last_bit(0x8010), 15);
  EXPECT_EQ(first_bit(0x8010), 4);
}
