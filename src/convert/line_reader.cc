#include "convert/line_reader.h"

#include <cstring>

#include "base/byte_masks.h"
#include "base/interrupt.h"
#include "convert/decode_description.h"

namespace brindlecast {

const char* find_line_end(const char* p, const char* end) {
  while (end - p >= 16) {
    uint64_t mask = ByteBlock<16>::load(p).equal('\n', '\r');
    if (mask != 0)
      return p + first_bit(mask);
    p += 16;
  }
  while (p < end && *p != '\n' && *p != '\r')
    ++p;
  return p;
}

namespace {

// A buffer of `size` bytes followed by the padding that scanners may read.
std::unique_ptr<char[]> new_buffer(size_t size) {
  std::unique_ptr<char[]> buffer(new char[size + LineReader::kPadding]);
  std::memset(buffer.get() + size, 0, LineReader::kPadding);
  return buffer;
}

// Pointer to the last CR or LF in [begin, end), or nullptr.
const char* find_last_line_end(const char* begin, const char* end) {
  const char* p = end;
  while (p - begin >= 16) {
    uint64_t mask = ByteBlock<16>::load(p - 16).equal('\n', '\r');
    if (mask != 0)
      return p - 16 + last_bit(mask);
    p -= 16;
  }
  while (p > begin) {
    --p;
    if (*p == '\n' || *p == '\r')
      return p;
  }
  return nullptr;
}

}  // namespace

LineReader::LineReader(InputFile& file, size_t block, size_t long_line, const StepUnderWay* step)
    : file_(file),
      step_(step),
      buffer_(new_buffer(block)),
      capacity_(block),
      block_size_(block),
      long_line_(long_line) {}

void LineReader::throw_decode_error() const {
  DecodeSpot spot;
  // The line in question is the one after those already handed out.
  spot.line = line_number_ + 1;
  spot.offset_in_file = offset_of_buffer_ + valid_end_;
  spot.offset_in_line = spot.offset_in_file - line_start_;
  spot.problem = problem_;
  spot.file_start = std::string_view(head_, head_size_);
  throw DecodeError(describe_decode_error(spot));
}

// Reads another block behind the unread rest, moving that rest to the start
// and growing the buffer when a single line fills it. Returns false at EOF.
bool LineReader::refill() {
  check_interrupt();
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    valid_end_ -= begin_;
    offset_of_buffer_ += begin_;
    begin_ = 0;
  }
  if (capacity_ - end_ < block_size_) {
    size_t grown = capacity_ * 2;
    std::unique_ptr<char[]> bigger = new_buffer(grown);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  size_t n = file_.read(buffer_.get() + end_, capacity_ - end_);
  end_ += n;
  // The file's first bytes, for a failure there (whatever has been handed
  // out of the buffer since, those it held are kept).
  for (; head_size_ < sizeof head_ && head_size_ < offset_of_buffer_ + end_; ++head_size_)
    head_[head_size_] = buffer_[head_size_ - offset_of_buffer_];
  if (n == 0)
    at_eof_ = true;
  report_bytes_done(step_, offset_of_buffer_ + end_);
  if (problem_.what == nullptr) {
    valid_end_ += validate_utf8(buffer_.get() + valid_end_, end_ - valid_end_, at_eof_, &problem_);
  }
  return n > 0;
}

// What follows when the buffer holds no further line end: the line with an
// ill-formed sequence fails; at the end of the file the rest, if any, is
// the last line, without a line end (true); else another block is read
// (false: look again).
bool LineReader::rest_is_last_line(std::string_view* rest) {
  if (problem_.what) {
    // A byte-order mark of UTF-16 or UTF-32 fails within the file's first
    // four bytes: all of them are read before the failure is described, so
    // that what it says does not depend on the size of the read blocks.
    while (head_size_ < sizeof head_ && offset_of_buffer_ + valid_end_ < sizeof head_ && !at_eof_)
      refill();
    throw_decode_error();
  }
  if (!at_eof_) {
    refill();
    return false;
  }
  *rest = std::string_view(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_;
  return true;
}

bool next_lines(LineReader& r, std::string_view* lines, uint64_t lines_before) {
  r.line_number_ = lines_before;
  while (true) {
    char* base = r.buffer_.get();
    // Never look past an ill-formed sequence: the line holding it fails.
    size_t search_end = r.problem_.what ? r.valid_end_ : r.end_;
    const char* last = find_last_line_end(base + r.begin_, base + search_end);
    // Where a part of a long line may end: before bytes that may still turn
    // out to be part of a character, or of a CR LF.
    size_t part_end = r.valid_end_;
    if (last != nullptr && *last == '\r' && last + 1 == base + r.end_ && !r.at_eof_) {
      // The LF of a CR LF may still come: leave that line for the next run.
      part_end = static_cast<size_t>(last - base);
      last = find_last_line_end(base + r.begin_, last);
    }
    if (last != nullptr) {
      size_t next = static_cast<size_t>(last - base) + 1;
      *lines = std::string_view(base + r.begin_, next - r.begin_);
      r.begin_ = next;
      r.line_start_ = r.offset_of_buffer_ + next;
      r.in_long_line_ = false;
      return true;
    }
    // No line ends in the buffer. Once a line has been handed out in parts,
    // whatever of it has come is handed on at once; before that, only when
    // the line has grown too long to gather.
    if (r.problem_.what == nullptr && !r.at_eof_ &&
        part_end - r.begin_ > (r.in_long_line_ ? 0 : r.long_line_)) {
      *lines = std::string_view(base + r.begin_, part_end - r.begin_);
      r.begin_ = part_end;
      r.in_long_line_ = true;
      return true;
    }
    if (r.rest_is_last_line(lines)) {
      r.in_long_line_ = false;
      return !lines->empty();
    }
  }
}

}  // namespace brindlecast
