#include "convert/line_reader.h"

#include <cstring>

#include "base/byte_masks.h"
#include "base/interrupt.h"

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

LineReader::LineReader(const std::string& path, size_t block)
    : file(path), buffer(new_buffer(block)), capacity(block), block_size(block) {}

namespace {

[[noreturn]] void throw_decode_error(const LineReader& r) {
  char byte[8];
  static const char kHex[] = "0123456789ABCDEF";
  byte[0] = '0';
  byte[1] = 'x';
  byte[2] = kHex[r.problem.byte >> 4];
  byte[3] = kHex[r.problem.byte & 15];
  byte[4] = 0;
  // The line in question is the one after those already handed out.
  throw DecodeError("invalid UTF-8 in line " + std::to_string(r.line_number + 1) +
                    " at byte offset " +
                    std::to_string(r.offset_of_buffer + r.valid_end) + " (byte " +
                    byte + "): " + r.problem.what);
}

// Reads another block behind the unread rest, moving that rest to the start
// and growing the buffer when a single line fills it. Returns false at EOF.
bool refill(LineReader& r) {
  check_interrupt();
  if (r.begin > 0) {
    std::memmove(r.buffer.get(), r.buffer.get() + r.begin, r.end - r.begin);
    r.end -= r.begin;
    r.valid_end -= r.begin;
    r.offset_of_buffer += r.begin;
    r.begin = 0;
  }
  if (r.capacity - r.end < r.block_size) {
    size_t grown = r.capacity * 2;
    std::unique_ptr<char[]> bigger = new_buffer(grown);
    std::memcpy(bigger.get(), r.buffer.get(), r.end);
    r.buffer = std::move(bigger);
    r.capacity = grown;
  }
  size_t n = r.file.read(r.buffer.get() + r.end, r.capacity - r.end);
  r.end += n;
  if (n == 0)
    r.at_eof = true;
  if (r.problem.what == nullptr) {
    r.valid_end += validate_utf8(r.buffer.get() + r.valid_end, r.end - r.valid_end,
                                 r.at_eof, &r.problem);
  }
  return n > 0;
}

}  // namespace

bool next_line(LineReader& r, std::string_view* line, bool* had_line_end) {
  while (true) {
    char* base = r.buffer.get();
    // Never look past an ill-formed sequence: the line holding it fails.
    size_t search_end = r.problem.what ? r.valid_end : r.end;
    const char* found = find_line_end(base + r.begin, base + search_end);
    size_t at = static_cast<size_t>(found - base);
    if (at < search_end && !(base[at] == '\r' && at + 1 == r.end && !r.at_eof)) {
      // A whole line [begin, at), all of it validated: line ends are ASCII
      // and cannot sit inside a sequence that validation still holds back.
      *line = std::string_view(base + r.begin, at - r.begin);
      *had_line_end = true;
      size_t next = at + 1;
      if (base[at] == '\r' && next < r.end && base[next] == '\n')
        ++next;
      r.begin = next;
      ++r.line_number;
      return true;
    }
    if (r.problem.what)
      throw_decode_error(r);
    if (r.at_eof) {
      if (r.begin == r.end)
        return false;
      *line = std::string_view(base + r.begin, r.end - r.begin);
      *had_line_end = false;
      r.begin = r.end;
      ++r.line_number;
      return true;
    }
    refill(r);
  }
}

bool next_lines(LineReader& r, std::string_view* lines) {
  while (true) {
    char* base = r.buffer.get();
    // Never look past an ill-formed sequence: the line holding it fails.
    size_t search_end = r.problem.what ? r.valid_end : r.end;
    const char* last = find_last_line_end(base + r.begin, base + search_end);
    if (last != nullptr && *last == '\r' && last + 1 == base + r.end && !r.at_eof) {
      // The LF of a CR LF may still come: leave that line for the next run.
      last = find_last_line_end(base + r.begin, last);
    }
    if (last != nullptr) {
      size_t next = static_cast<size_t>(last - base) + 1;
      *lines = std::string_view(base + r.begin, next - r.begin);
      r.begin = next;
      return true;
    }
    if (r.problem.what)
      throw_decode_error(r);
    if (r.at_eof) {
      if (r.begin == r.end)
        return false;
      *lines = std::string_view(base + r.begin, r.end - r.begin);
      r.begin = r.end;
      return true;
    }
    refill(r);
  }
}
