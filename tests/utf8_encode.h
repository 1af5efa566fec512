// Code points encoded as UTF-8, plainly: for the tests and for the
// fuzzers' references.
#ifndef BRINDLECAST_TESTS_UTF8_ENCODE_H_
#define BRINDLECAST_TESTS_UTF8_ENCODE_H_

#include <string>

namespace brindlecast {

// `c` encoded as UTF-8 (surrogates too, for tests that need them).
inline std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_UTF8_ENCODE_H_
