// The first line of a file held whole, as the first pass once read it: the
// reference that the streaming first pass is checked against, in the tests
// and the fuzzers.
#ifndef BRINDLECAST_TESTS_READ_SAMPLE_H_
#define BRINDLECAST_TESTS_READ_SAMPLE_H_

#include <string>
#include <string_view>

#include "convert/line_reader.h"

// The first line of `path` followed by "\n" when a line end followed it
// (empty for an empty file). Throws on a failure to open, read, decode or
// close.
inline std::string read_sample(const std::string& path) {
  InputFile file(path);
  LineReader reader(file, size_t{1} << 16);
  std::string sample;
  std::string_view line;
  bool had_line_end = false;
  if (next_line(reader, &line, &had_line_end)) {
    sample.assign(line);
    if (had_line_end)
      sample.push_back('\n');
  }
  file.close();
  return sample;
}

#endif  // BRINDLECAST_TESTS_READ_SAMPLE_H_
