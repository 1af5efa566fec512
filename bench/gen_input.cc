// Writes a deterministic benchmark input of a given kind and size.
//
//   gen_input KIND BYTES OUTPUT
//
// Kinds:
//   comma   5 short ASCII fields a line, comma-separated, LF (about 34 bytes)
//   tab     the same fields, tab-separated
//   spaces  the same fields separated by runs of 2 to 5 spaces; some fields
//           hold a single inner space, which must not split them
//   utf8    comma-separated, mostly non-ASCII text (Greek, Cyrillic, CJK,
//           Arabic, emoji), non-ASCII white space around some values, some
//           double quotes, LF and CR LF line ends mixed
//   wide    40 short ASCII fields a line, comma-separated
//   warn    2 fields a line, so that every line draws the short-line
//           warning when column 3 is asked for
//   longline  one line of BYTES bytes (its LF included): 5 comma-separated
//           fields, the second and the fourth of them huge, the third a
//           short code
//   longlines  lines like that of 100 MiB each
//
// The file holds whole lines only and is at most BYTES long (suffixes K, M,
// G for binary multiples). The same kind always gives the same bytes, and a
// smaller file of a kind is a prefix of a larger one (but for longline).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast, and the same on every platform.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }
};

void put_chars(std::string& line, Random& rng, std::string_view alphabet, uint32_t min,
               uint32_t max) {
  uint32_t n = min + rng.below(max - min + 1);
  uint64_t bits = rng.next();
  for (uint32_t i = 0; i < n; ++i) {
    line.push_back(alphabet[(bits & 0xFF) % alphabet.size()]);
    bits = (bits >> 8) | (bits << 56);
    if ((i & 7) == 7)
      bits = rng.next();
  }
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kAlnum =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The five short ASCII fields of the comma, tab and spaces kinds: an id, a
// word, a code (the third column, the one benchmarks extract), a price and
// a short upper-case tag.
void put_field(std::string& line, Random& rng, int field) {
  // clang-format off
  switch (field) {
    case 0: put_chars(line, rng, kDigits, 6, 6); break;
    case 1: put_chars(line, rng, kLower, 4, 9); break;
    case 2: put_chars(line, rng, kAlnum, 4, 9); break;
    case 3:
      put_chars(line, rng, kDigits, 3, 4);
      line.push_back('.');
      put_chars(line, rng, kDigits, 2, 2);
      break;
    default: put_chars(line, rng, kUpper, 2, 4); break;
  }
  // clang-format on
}

void comma_line(std::string& line, Random& rng, char separator) {
  for (int f = 0; f < 5; ++f) {
    if (f > 0)
      line.push_back(separator);
    put_field(line, rng, f);
  }
  line.push_back('\n');
}

void spaces_line(std::string& line, Random& rng) {
  for (int f = 0; f < 5; ++f) {
    if (f > 0)
      line.append(2 + rng.below(4), ' ');
    put_field(line, rng, f);
    if (f == 1 && rng.below(8) == 0) {  // "new york": one space stays inside
      line.push_back(' ');
      put_chars(line, rng, kLower, 3, 6);
    }
  }
  line.push_back('\n');
}

// Words in several scripts, all non-ASCII.
// clang-format off
constexpr std::string_view kWords[] = {
    "Ελλάδα", "θάλασσα", "Москва", "привет", "данные", "東京都", "数据分析", "北京",
    "القاهرة", "سلام", "Zürich", "São Paulo", "Ærøskøbing", "naïve", "日本語テキスト",
    "한국어", "서울", "Ünïcödé", "😀😃", "🚀✨", "€ 12.50", "½ ¾", "Łódź", "Đà Nẵng",
};
// clang-format on
constexpr std::string_view kWideSpaces[] = {"\u00A0", "\u3000", "\u2003", "\u202F"};

void utf8_value(std::string& line, Random& rng) {
  uint32_t pick = rng.below(64);
  std::string_view word = kWords[rng.below(std::size(kWords))];
  if (pick == 0) {  // a value that must be quoted in the output
    line.append("«");
    line.append(word);
    line.append("\" \"");
    line.append(word);
    line.append("\"");
  } else if (pick < 8) {  // white space that trimming removes
    line.append(kWideSpaces[rng.below(4)]);
    line.append(word);
    line.append(kWideSpaces[rng.below(4)]);
  } else if (pick < 12) {  // white space inside the value, kept
    line.append(word);
    line.append(kWideSpaces[rng.below(4)]);
    line.append(kWords[rng.below(std::size(kWords))]);
  } else {
    line.append(word);
  }
}

void utf8_line(std::string& line, Random& rng) {
  put_chars(line, rng, kDigits, 4, 6);
  line.push_back(',');
  line.append(kWords[rng.below(std::size(kWords))]);
  line.push_back(',');
  utf8_value(line, rng);
  line.push_back(',');
  put_chars(line, rng, kDigits, 2, 3);
  line.push_back(',');
  line.append(kWords[rng.below(6)]);
  line.append(rng.below(2) == 0 ? "\n" : "\r\n");
}

void wide_line(std::string& line, Random& rng) {
  for (int f = 0; f < 40; ++f) {
    if (f > 0)
      line.push_back(',');
    put_chars(line, rng, kAlnum, 3, 8);
  }
  line.push_back('\n');
}

void warn_line(std::string& line, Random& rng) {
  put_chars(line, rng, kLower, 12, 20);
  line.push_back(',');
  put_chars(line, rng, kAlnum, 12, 20);
  line.push_back('\n');
}

// Writes a line of `length` bytes like the short comma lines, but with two
// huge fields of lower-case letters, in blocks: it may be larger than
// memory.
bool write_long_line(FILE* out, Random& rng, uint64_t length) {
  std::string head, tail;
  put_field(head, rng, 0);
  head.push_back(',');
  std::string code = ",";
  put_field(code, rng, 2);
  code.push_back(',');
  tail.push_back(',');
  put_field(tail, rng, 4);
  tail.push_back('\n');
  uint64_t fixed = head.size() + code.size() + tail.size();
  if (length < fixed + 2)
    return true;  // no room for it: no line
  uint64_t huge = length - fixed;
  std::string letters;
  put_chars(letters, rng, kLower, 1 << 20, 1 << 20);
  auto put_letters = [&](uint64_t n) {
    while (n > 0) {
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, letters.size()));
      if (std::fwrite(letters.data(), 1, k, out) != k)
        return false;
      n -= k;
    }
    return true;
  };
  auto put = [&](const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
  };
  return put(head) && put_letters(huge / 2) && put(code) && put_letters(huge - huge / 2) &&
         put(tail);
}

bool parse_size(const char* text, uint64_t* size) {
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text)
    return false;
  int shift = 0;
  if (*end == 'K' || *end == 'k')
    shift = 10;
  if (*end == 'M' || *end == 'm')
    shift = 20;
  if (*end == 'G' || *end == 'g')
    shift = 30;
  if (shift != 0)
    ++end;
  if (*end != '\0')
    return false;
  *size = static_cast<uint64_t>(n) << shift;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 0;
  if (argc != 4 || !parse_size(argv[2], &size)) {
    std::fprintf(stderr,
                 "usage: %s comma|tab|spaces|utf8|wide|warn|longline|longlines BYTES OUTPUT\n",
                 argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  uint64_t long_line = 0;
  if (kind == "longline")
    long_line = size;
  if (kind == "longlines")
    long_line = uint64_t{100} << 20;
  void (*make_line)(std::string&, Random&) = nullptr;
  if (kind == "comma")
    make_line = [](std::string& l, Random& r) { comma_line(l, r, ','); };
  if (kind == "tab")
    make_line = [](std::string& l, Random& r) { comma_line(l, r, '\t'); };
  if (kind == "spaces")
    make_line = spaces_line;
  if (kind == "utf8")
    make_line = utf8_line;
  if (kind == "wide")
    make_line = wide_line;
  if (kind == "warn")
    make_line = warn_line;
  if (make_line == nullptr && long_line == 0) {
    std::fprintf(stderr, "unknown kind: %s\n", argv[1]);
    return 2;
  }
  FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  uint64_t seed = 0x5EED;
  for (char c : kind)
    seed = seed * 131 + static_cast<unsigned char>(c);
  Random rng{seed};
  if (long_line > 0) {
    bool ok = true;
    for (uint64_t written = 0; ok && written + long_line <= size; written += long_line)
      ok = write_long_line(out, rng, long_line);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
      std::perror(argv[3]);
      return 1;
    }
    return 0;
  }
  std::string block, line;
  uint64_t written = 0;
  bool ok = true;
  while (ok) {
    line.clear();
    make_line(line, rng);
    if (written + block.size() + line.size() > size)
      break;
    block += line;
    if (block.size() >= (1u << 20)) {
      ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
      written += block.size();
      block.clear();
    }
  }
  ok = ok && std::fwrite(block.data(), 1, block.size(), out) == block.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
