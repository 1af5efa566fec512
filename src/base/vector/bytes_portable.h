// The kernel in plain C++, byte by byte: the fallback where no instruction
// set of this folder applies, and the reference the tests hold the others
// to (base/vector/vector_kernel.h says what each member does).
#ifndef BRINDLECAST_BASE_VECTOR_BYTES_PORTABLE_H_
#define BRINDLECAST_BASE_VECTOR_BYTES_PORTABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brindlecast {

// The table that equal_by_nibble<kChars...>() looks bytes up in: entry i is
// the one of kChars whose low four bits are i, or else a byte whose low four
// bits are not i, which no byte looked up there can equal. Its 16 entries
// are repeated, once for each 16-byte lane of a 64-byte register.
namespace detail {

template <char... kChars>
struct NibbleTable {
  static constexpr bool kDistinct = [] {
    unsigned seen = 0;
    for (char c : {kChars...}) {
      unsigned bit = 1u << (c & 15);
      if (static_cast<unsigned char>(c) >= 0x80 || (seen & bit) != 0)
        return false;
      seen |= bit;
    }
    return true;
  }();
  static_assert(kDistinct, "ASCII characters with low four bits all different");
  alignas(64) static constexpr std::array<char, 64> kBytes = [] {
    std::array<char, 64> t{};
    for (int i = 0; i < 64; ++i)
      t[i] = static_cast<char>((i + 1) & 15);
    for (int lane = 0; lane < 64; lane += 16)
      for (char c : {kChars...})
        t[lane + (c & 15)] = c;
    return t;
  }();
};

}  // namespace detail

struct PortableVectors {
  template <size_t N>
  struct Bytes {
    static_assert(N == 16 || N == 32 || N == 64);
    unsigned char byte[N];

    static Bytes load(const char* p) {
      Bytes b;
      std::memcpy(b.byte, p, N);
      return b;
    }

    void store(char* p) const { std::memcpy(p, byte, N); }

    template <typename... Chars>
    uint64_t equal(Chars... chars) const {
      uint64_t m = 0;
      for (size_t i = 0; i < N; ++i)
        m |= uint64_t{((byte[i] == static_cast<unsigned char>(chars)) || ...)} << i;
      return m;
    }

    // No table lookup here: the compares of equal(), once the characters
    // are known to suit the others' lookup.
    template <char... kChars>
    uint64_t equal_by_nibble() const {
      (void)detail::NibbleTable<kChars...>::kDistinct;
      return equal(kChars...);
    }

    uint64_t in_range(unsigned char lo, unsigned char hi) const {
      uint64_t m = 0;
      for (size_t i = 0; i < N; ++i)
        m |= uint64_t{byte[i] >= lo && byte[i] <= hi} << i;
      return m;
    }

    uint64_t high() const { return in_range(0x80, 0xFF); }

    uint64_t sum() const {
      uint64_t total = 0;
      for (size_t i = 0; i < N; ++i)
        total += byte[i];
      return total;
    }
  };

  // One bit at a time.
  static uint64_t drop_low_bits(uint64_t mask, uint64_t n) {
    for (; n > 0 && mask != 0; --n)
      mask &= mask - 1;
    return mask;
  }

  // No registers for the UTF-8 check: the byte-by-byte check does it all.
  static constexpr bool kChecksUtf8 = false;

  template <typename Body>
  static decltype(auto) run(Body& body) {
    return body.template operator()<PortableVectors>();
  }

  template <typename Body>
  [[gnu::noinline]] static decltype(auto) run_apart(Body& body) {
    return body.template operator()<PortableVectors>();
  }
};

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_BYTES_PORTABLE_H_
