// One line at a time out of a LineReader, for the tests and fuzzers that
// check the reader line by line: the program takes runs of whole lines
// (next_lines) and splits them as it scans them.
#ifndef BRINDLECAST_TESTS_NEXT_LINE_H_
#define BRINDLECAST_TESTS_NEXT_LINE_H_

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "convert/line_reader.h"

namespace brindlecast {

// The lines of a reader, handed out one by one.
struct LineByLine {
  explicit LineByLine(LineReader& r) : reader(r) {}
  LineReader& reader;
  std::string_view rest;     // of the run last read
  uint64_t line_number = 0;  // of the line last handed out
};

// Hands out the next line without its line end; `had_line_end` tells
// whether one followed it. The view lives until the run it lies in is
// done. Returns false after the last line. Throws like next_lines (a decode
// error names the line after those handed out).
inline bool next_line(LineByLine& lines, std::string_view* line, bool* had_line_end) {
  if (lines.rest.empty() && !next_lines(lines.reader, &lines.rest, lines.line_number))
    return false;
  const char* begin = lines.rest.data();
  const char* end = begin + lines.rest.size();
  const char* line_end = find_line_end(begin, end);
  *line = std::string_view(begin, static_cast<size_t>(line_end - begin));
  *had_line_end = line_end < end;
  const char* next = line_end < end ? after_line_end(line_end, end) : end;
  lines.rest = std::string_view(next, static_cast<size_t>(end - next));
  ++lines.line_number;
  return true;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_NEXT_LINE_H_
