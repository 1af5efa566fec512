// Slow, plainly written reference versions of the text rules, for the fuzz
// targets to compare the real code against. They work on whole code points
// and do one thing at a time, so that they are easy to check by reading.
#ifndef BRINDLECAST_FUZZ_REFERENCE_H_
#define BRINDLECAST_FUZZ_REFERENCE_H_

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_encode.h"

namespace brindlecast {

namespace ref {

// Stops the fuzzer with a message; libFuzzer then saves the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n%s\n", what, detail.c_str());
  std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = "") {
  if (!ok)
    fail(what, detail);
}

// Strict UTF-8 decoding by the table of well-formed byte sequences of the
// Unicode standard (first byte, then the allowed range of each next byte).
// On failure `bad_at` (if given) is the offset where the first ill-formed
// sequence starts.
inline std::optional<std::u32string> decode(std::string_view bytes, size_t* bad_at = nullptr) {
  struct Form {
    unsigned char first_lo, first_hi;
    int length;
    unsigned char second_lo, second_hi;
  };
  static const Form kForms[] = {
      {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
      {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
      {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  std::u32string out;
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    const Form* form = nullptr;
    for (const Form& f : kForms)
      if (b0 >= f.first_lo && b0 <= f.first_hi)
        form = &f;
    auto ill_formed = [&]() -> std::optional<std::u32string> {
      if (bad_at)
        *bad_at = i;
      return std::nullopt;
    };
    if (form == nullptr)
      return ill_formed();
    char32_t c = form->length == 1   ? b0
                 : form->length == 2 ? (b0 & 0x1F)
                 : form->length == 3 ? (b0 & 0x0F)
                                     : (b0 & 0x07);
    for (int k = 1; k < form->length; ++k) {
      if (i + k >= bytes.size())
        return ill_formed();  // cut short by the end
      unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      unsigned char lo = k == 1 ? form->second_lo : 0x80;
      unsigned char hi = k == 1 ? form->second_hi : 0xBF;
      if (b < lo || b > hi)
        return ill_formed();
      c = (c << 6) | (b & 0x3F);
    }
    out.push_back(c);
    i += form->length;
  }
  return out;
}

inline std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text)
    out += utf8(c);
  return out;
}

// The 29 white-space characters, listed one by one.
inline bool is_space(char32_t c) {
  static const char32_t kSpaces[] = {
      0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x001C, 0x001D, 0x001E, 0x001F, 0x0020,
      0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
      0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
  };
  static_assert(sizeof kSpaces / sizeof kSpaces[0] == 29);
  for (char32_t s : kSpaces)
    if (c == s)
      return true;
  return false;
}

inline std::u32string trim(std::u32string text) {
  while (!text.empty() && is_space(text.front()))
    text.erase(text.begin());
  while (!text.empty() && is_space(text.back()))
    text.pop_back();
  return text;
}

// True when `bytes` is well-formed UTF-8 with no white space at either end.
inline bool is_trimmed(std::string_view bytes) {
  std::optional<std::u32string> text = decode(bytes);
  return text && trim(*text) == *text;
}

// One line of a file: its bytes without the line end, and whether one
// followed it.
struct Line {
  std::string bytes;
  bool had_line_end = false;
};

// Cuts raw file bytes into lines: LF, CR LF and a lone CR each end a line;
// the last line needs no line end; a line end at the very end of the file
// begins no further line. Works on bytes, so it also serves for files that
// are not UTF-8 (CR and LF never occur inside a multi-byte sequence).
inline std::vector<Line> split_lines(std::string_view bytes) {
  std::vector<Line> lines;
  Line current;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char b = bytes[i];
    if (b == '\n' || b == '\r') {
      if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
        ++i;
      current.had_line_end = true;
      lines.push_back(current);
      current = Line();
    } else {
      current.bytes += b;
    }
  }
  if (!current.bytes.empty())
    lines.push_back(current);
  return lines;
}

enum class Separator { kComma, kTab, kSpace, kRuns };

// The first test that holds decides: a comma, a tab, two white-space
// characters side by side anywhere, else the single space.
inline Separator choose_separator(const std::u32string& sample) {
  if (sample.find(U',') != std::u32string::npos)
    return Separator::kComma;
  if (sample.find(U'\t') != std::u32string::npos)
    return Separator::kTab;
  for (size_t i = 0; i + 1 < sample.size(); ++i)
    if (is_space(sample[i]) && is_space(sample[i + 1]))
      return Separator::kRuns;
  return Separator::kSpace;
}

// Splits a trimmed line: at every occurrence of the separator character, or
// at every maximal run of two or more white-space characters (dropped).
inline std::vector<std::u32string> split_fields(const std::u32string& line, Separator sep) {
  std::vector<std::u32string> fields(1);
  if (sep != Separator::kRuns) {
    char32_t c = sep == Separator::kComma ? U',' : sep == Separator::kTab ? U'\t' : U' ';
    for (char32_t ch : line) {
      if (ch == c)
        fields.emplace_back();
      else
        fields.back() += ch;
    }
    return fields;
  }
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i]) && i + 1 < line.size() && is_space(line[i + 1])) {
      while (i < line.size() && is_space(line[i]))
        ++i;
      fields.emplace_back();
    } else {
      fields.back() += line[i];
      ++i;
    }
  }
  return fields;
}

}  // namespace ref

}  // namespace brindlecast

#endif  // BRINDLECAST_FUZZ_REFERENCE_H_
