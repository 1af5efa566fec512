#include "base/utf8_prefix.h"

#include "base/utf8.h"

namespace {

// well_formed_utf8_prefix for the kernel V. Blocks of ASCII (the common
// case) are passed over by the kernel's mask of high bytes, 64 bytes a
// question; the others go through its UTF-8 block test.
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
      } else if (!V::utf8_block_well_formed(begin, p, &pending)) {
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

}  // namespace

size_t well_formed_utf8_prefix(const unsigned char* begin, const unsigned char* end,
                               Kernel kernel) {
  if (end - begin < 64)
    return 0;
  return with_kernel(kernel, [&]<typename V>() { return well_formed_prefix<V>(begin, end); });
}
