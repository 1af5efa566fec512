// The decimal digits of the Unicode Character Database, as Debian's
// unicode-data package installs it: what the digit table is checked against,
// in the tests and the fuzzers.
#ifndef BRINDLECAST_TESTS_UNICODE_DATA_H_
#define BRINDLECAST_TESTS_UNICODE_DATA_H_

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace brindlecast {

inline const std::string kUnicodeDataPath = "/usr/share/unicode/UnicodeData.txt";

// Every character of category Nd in the UnicodeData.txt at `path`, with its
// decimal digit value (field 6 of "code;name;category;..."); empty when the
// file cannot be read. Throws std::runtime_error for a line with fewer
// fields than that.
inline std::map<char32_t, int> read_decimal_digits(const std::string& path = kUnicodeDataPath) {
  std::map<char32_t, int> digits;
  std::ifstream data(path);
  for (std::string line; std::getline(data, line);) {
    std::vector<std::string> fields;
    std::stringstream cut(line);
    for (std::string field; std::getline(cut, field, ';');)
      fields.push_back(field);
    if (fields.size() < 7)
      throw std::runtime_error(path + ": a line of fewer than 7 fields: " + line);
    if (fields[2] == "Nd")
      digits[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] = std::stoi(fields[6]);
  }
  return digits;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_UNICODE_DATA_H_
