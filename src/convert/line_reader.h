// Reading a UTF-8 text file line by line, in large blocks.
#ifndef BRINDLECAST_CONVERT_LINE_READER_H_
#define BRINDLECAST_CONVERT_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "convert/file_io.h"
#include "convert/report.h"

namespace brindlecast {

// Thrown for bytes that are not well-formed UTF-8; what() describes them.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits a file into lines: LF, CR LF and a lone CR each end a line; no other
// character does. The last line needs no line end, and a line end at the very
// end of the file does not begin a further line. Every byte of a line is
// checked to be well-formed UTF-8 before the line is handed out.
class LineReader {
 public:
  // Bytes after the data handed out that may always be read (never part of
  // the data), so that scanners can load whole vectors near its end.
  static constexpr size_t kPadding = 64;

  // Reads `file`, which stays its caller's to close, from where it stands
  // in blocks of `block_size` bytes. A line longer than `long_line` bytes may
  // be handed out by next_lines in parts (see there), so that it never has
  // to be held whole. `step`, when given, tells its report the bytes read
  // after every block.
  explicit LineReader(InputFile& file, size_t block_size = size_t{1} << 20,
                      size_t long_line = SIZE_MAX, const StepUnderWay* step = nullptr);

  // True once every byte of the file has been handed out.
  bool finished() const { return at_eof_ && begin_ == end_; }

  // True when the view last handed out by next_lines is a part of a line
  // too long to hold whole (its start, or a part further on): the line goes
  // on in the next view. When that is a run of whole lines, its first line
  // is the rest of this one; when next_lines returns false, the line ended
  // with the file.
  bool in_long_line() const { return in_long_line_; }

 private:
  friend bool next_lines(LineReader& reader, std::string_view* lines, uint64_t lines_before);

  bool refill();
  bool rest_is_last_line(std::string_view* rest);
  [[noreturn]] void throw_decode_error() const;

  InputFile& file_;
  const StepUnderWay* step_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t block_size_;
  size_t long_line_;
  size_t begin_ = 0;      // start of the next line in `buffer_`
  size_t end_ = 0;        // end of the bytes read so far
  size_t valid_end_ = 0;  // bytes before this are well-formed UTF-8
  bool at_eof_ = false;
  bool in_long_line_ = false;      // the last view was a part of a long line
  Utf8Problem problem_;            // set once an ill-formed sequence is seen at valid_end_
  uint64_t offset_of_buffer_ = 0;  // file offset of buffer_[0]
  uint64_t line_number_ = 0;       // lines before the next one handed out
  uint64_t line_start_ = 0;        // file offset of the line not yet handed out whole
  char head_[4];                   // the first bytes read (a byte-order mark's room)
  size_t head_size_ = 0;
};

// Hands out the next run of whole lines at once: from the start of the next
// line up to and including the last line end read so far, all of it checked
// to be well-formed UTF-8. At the end of the file the run may end with a last
// line that has no line end. A CR LF never straddles the end of a run, so
// the caller splits the run into lines by the rules above, and tells the
// next call in `lines_before` how many lines it has taken so far (a decode
// error names the line after them). At least LineReader::kPadding bytes
// after the run may be read. The view lives until the next call. Returns
// false after the last line. Throws DecodeError for a line holding
// ill-formed UTF-8, std::system_error for a failed read, and Interrupted on
// Ctrl+C.
//
// A line that holds more than the reader's `long_line` bytes before the
// first line end in its buffer is not gathered whole: it is handed out in
// parts, each non-empty, well-formed, made of whole characters and free of
// line ends, with in_long_line() true (a decode error inside the line is
// thrown before the part that would hold it). Its rest, up to its line end,
// then comes as the first line of a run of whole lines.
bool next_lines(LineReader& reader, std::string_view* lines, uint64_t lines_before);

// Pointer to the first CR or LF in [p, end), or `end`.
const char* find_line_end(const char* p, const char* end);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_LINE_READER_H_
