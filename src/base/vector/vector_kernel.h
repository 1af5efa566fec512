// What every kernel of this folder offers, stated once as concepts and
// checked for each kernel at compile time (base/byte_masks.h). The kernels'
// headers say only what is particular to them; bytes_portable.h is the
// plain C++ reference the tests hold the others to.
#ifndef BRINDLECAST_BASE_VECTOR_VECTOR_KERNEL_H_
#define BRINDLECAST_BASE_VECTOR_VECTOR_KERNEL_H_

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brindlecast {

// N bytes in registers, and questions about them, each answered as a 64-bit
// mask: bit i for byte i, the bits from N on zero.
//   B::load(p)                 the N bytes from p (all of which must be
//                              readable)
//   b.store(p)                 the N bytes written at p
//   b.equal(c1, c2, ...)       bytes equal to any of the characters
//   b.template equal_by_nibble<c1, c2, ...>()
//                              the same, for ASCII characters whose low four
//                              bits all differ (NibbleTable): one table
//                              lookup where the set has one, however many
//                              characters
//   b.in_range(lo, hi)         bytes from lo to hi, both included
//   b.high()                   bytes from 0x80 on
//   b.sum()                    the N bytes added up (not a mask: a number)
template <typename B>
concept ByteMasks = requires(const B b, const char* from, char* to, unsigned char c) {
  { B::load(from) } -> std::same_as<B>;
  b.store(to);
  { b.equal(',') } -> std::same_as<uint64_t>;
  { b.equal(',', '"', '\r', '\n') } -> std::same_as<uint64_t>;
  { b.template equal_by_nibble<',', '"', '\r', '\n'>() } -> std::same_as<uint64_t>;
  { b.in_range(c, c) } -> std::same_as<uint64_t>;
  { b.high() } -> std::same_as<uint64_t>;
  { b.sum() } -> std::same_as<uint64_t>;
};

// Whole registers of R::kBytes bytes (a multiple of 16 that divides 64),
// for algorithms written once over them (the UTF-8 block test of
// base/utf8.cc); every operation works on each byte alone unless it says
// otherwise.
//   R::Register                one register, in a struct: the generic code
//                              is compiled without the instruction set until
//                              with_kernel() inlines it, and may hold a
//                              struct where a bare vector would change the
//                              calling convention
//   R::load(p)                 the register of bytes from p
//   R::constant(bytes)         the register of these bytes (a
//                              std::array<uint8_t, R::kBytes>, given as a
//                              constant expression, so that it costs what a
//                              constant costs)
//   R::splat(b)                every byte b
//   R::lookup(table, indices)  each byte of `indices` (below 16) replaced by
//                              that entry of the 16 bytes of `table` in its
//                              own 16-byte lane: give the table in every lane
//   R::high_nibbles(r)         each byte shifted right by four
//   R::template previous<K>(r, before)
//                              byte i is the byte K places before byte i of
//                              r, in the bytes of `before` followed by those
//                              of r (K from 1 to 15)
//   R::subtract_saturated(a, b)  a - b, unsigned, 0 where b is larger
//   R::both(a, b), R::either(a, b), R::differ(a, b)
//                              bitwise and, or, exclusive or
//   R::any(r)                  whether any bit of r is set
// clang-format off
template <typename R>
concept VectorRegisters =
    R::kBytes % 16 == 0 && 64 % R::kBytes == 0 &&
    requires(typename R::Register a, typename R::Register b, const unsigned char* p,
             const std::array<uint8_t, R::kBytes>& bytes, uint8_t c) {
      { R::load(p) } -> std::same_as<typename R::Register>;
      { R::constant(bytes) } -> std::same_as<typename R::Register>;
      { R::splat(c) } -> std::same_as<typename R::Register>;
      { R::lookup(a, b) } -> std::same_as<typename R::Register>;
      { R::high_nibbles(a) } -> std::same_as<typename R::Register>;
      { R::template previous<1>(a, b) } -> std::same_as<typename R::Register>;
      { R::template previous<15>(a, b) } -> std::same_as<typename R::Register>;
      { R::subtract_saturated(a, b) } -> std::same_as<typename R::Register>;
      { R::both(a, b) } -> std::same_as<typename R::Register>;
      { R::either(a, b) } -> std::same_as<typename R::Register>;
      { R::differ(a, b) } -> std::same_as<typename R::Register>;
      { R::any(a) } -> std::same_as<bool>;
    };
// clang-format on

namespace detail {

// A body that with_kernel() could be given: what run() must accept.
struct KernelProbe {
  template <typename V>
  int operator()() {
    return 0;
  }
};

}  // namespace detail

// A kernel: the struct of one instruction set.
//   V::Bytes<N>                16, 32 or 64 bytes (ByteMasks)
//   V::drop_low_bits(m, n)     mask m without its n lowest set bits
//   V::run(body)               body.template operator()<V>(), compiled for V
//   V::run_apart(body)         the same in a function of its own, never
//                              inlined (for a hot loop inside a larger one)
//   V::kChecksUtf8             whether V has V::Registers (VectorRegisters),
//                              which the UTF-8 check's head start runs on
// clang-format off
template <typename V>
concept VectorKernel =
    ByteMasks<typename V::template Bytes<16>> && ByteMasks<typename V::template Bytes<32>> &&
    ByteMasks<typename V::template Bytes<64>> &&
    requires(uint64_t m, detail::KernelProbe& body) {
      { V::drop_low_bits(m, m) } -> std::same_as<uint64_t>;
      { V::run(body) } -> std::same_as<int>;
      { V::run_apart(body) } -> std::same_as<int>;
      { std::bool_constant<V::kChecksUtf8>() };
    } &&
    (!V::kChecksUtf8 || VectorRegisters<typename V::Registers>);
// clang-format on

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_VECTOR_VECTOR_KERNEL_H_
