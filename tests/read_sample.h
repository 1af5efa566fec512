// The first line of a file held whole, and the separator it calls for, as
// the first pass once found it: the reference that the streaming first pass
// is checked against, in the tests and the fuzzers.
#ifndef BRINDLECAST_TESTS_READ_SAMPLE_H_
#define BRINDLECAST_TESTS_READ_SAMPLE_H_

#include <string>
#include <string_view>

#include "convert/delimiter.h"
#include "next_line.h"

namespace brindlecast {

// The first line of `path` followed by "\n" when a line end followed it
// (empty for an empty file). Throws on a failure to open, read, decode or
// close.
inline std::string read_sample(const std::string& path) {
  InputFile file(path);
  LineReader reader(file, size_t{1} << 16);
  LineByLine lines(reader);
  std::string sample;
  std::string_view line;
  bool had_line_end = false;
  if (next_line(lines, &line, &had_line_end)) {
    sample.assign(line);
    if (had_line_end)
      sample.push_back('\n');
  }
  file.close();
  return sample;
}

// Chooses the separator from `sample`, the first line followed by "\n" when
// it had a line end, held whole (see chosen_delimiter). `sample` must be
// well-formed UTF-8.
inline Delimiter choose_delimiter(std::string_view sample) {
  FirstLineScan scan;
  scan_first_line(scan, sample);
  return chosen_delimiter(scan, false);
}

// The separator in words, for the names of failed cases.
inline const char* name_of(Delimiter d) {
  switch (d) {
    case Delimiter::kComma:
      return "comma";
    case Delimiter::kTab:
      return "tab";
    case Delimiter::kSpace:
      return "single space";
    case Delimiter::kRuns:
      return "runs";
  }
  return "?";
}

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_READ_SAMPLE_H_
