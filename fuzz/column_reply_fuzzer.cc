// The reply to the column prompt, compared with a reference parser written
// plainly from the rules: trim, an optional sign, groups of decimal digits
// joined by single underscores, a value of 1 or more. Decimal digits of every
// script come from the Unicode Character Database when it is installed
// (Debian: unicode-data); without it only ASCII replies are compared.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dialogue/column_reply.h"
#include "reference.h"
#include "unicode_data.h"

using namespace brindlecast;

namespace {

struct Digits {
  std::map<char32_t, int> value;  // every decimal digit (category Nd)
  bool all_scripts = false;       // false: ASCII digits only
};

const Digits& digits() {
  static const Digits table = [] {
    Digits d;
    for (int i = 0; i < 10; ++i)
      d.value[U'0' + i] = i;
    for (auto [c, value] : read_decimal_digits()) {
      d.value[c] = value;
      d.all_scripts = true;
    }
    return d;
  }();
  return table;
}

// The column number in plain decimal digits, or nothing for an invalid reply.
std::optional<std::string> reference_number(std::string_view reply) {
  std::optional<std::u32string> text = ref::decode(reply);
  if (!text)
    return std::nullopt;
  std::u32string rest = ref::trim(*text);
  bool negative = false;
  if (!rest.empty() && (rest[0] == U'+' || rest[0] == U'-')) {
    negative = rest[0] == U'-';
    rest.erase(0, 1);
  }
  // Groups between underscores: each must be one or more digits.
  std::string all_digits;
  std::u32string group;
  rest += U'_';  // closes the last group
  for (char32_t c : rest) {
    if (c == U'_') {
      if (group.empty())
        return std::nullopt;
      group.clear();
      continue;
    }
    auto digit = digits().value.find(c);
    if (digit == digits().value.end())
      return std::nullopt;
    group += c;
    all_digits += static_cast<char>('0' + digit->second);
  }
  size_t first = all_digits.find_first_not_of('0');
  if (negative || first == std::string::npos)
    return std::nullopt;  // below 1
  return all_digits.substr(first);
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view reply(reinterpret_cast<const char*>(data), size);
  std::optional<ColumnIndex> got = parse_column_reply(reply);
  if (got) {
    const std::string& n = got->number;
    ref::check(!n.empty() && n[0] != '0' && n.find_first_not_of("0123456789") == std::string::npos,
               "column number not in plain decimal digits", n);
    // The index is the number minus one, or UINT64_MAX beyond 64 bits.
    const std::string kMax = "18446744073709551615";
    bool fits = n.size() < kMax.size() || (n.size() == kMax.size() && n <= kMax);
    uint64_t want = fits ? std::stoull(n) - 1 : UINT64_MAX;
    ref::check(got->index == want, "index is not the number minus one", n);
  }
  if (!digits().all_scripts && !is_ascii(reply))
    return 0;
  std::optional<std::string> want = reference_number(reply);
  ref::check(got.has_value() == want.has_value(), "valid/invalid differs from the reference",
             std::string(reply));
  if (got)
    ref::check(got->number == *want, "number differs from the reference",
               got->number + " vs " + *want);
  return 0;
}
