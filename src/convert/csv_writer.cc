#include "convert/csv_writer.h"

#include <cstring>

#include "dialogue/interrupt.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

bool is_special(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// Appends `piece`, doubling every double quote in it.
void append_escaped(std::string& out, std::string_view piece) {
  size_t start = 0;
  for (size_t q; (q = piece.find('"', start)) != std::string_view::npos; start = q + 1) {
    out.append(piece.data() + start, q + 1 - start);
    out.push_back('"');
  }
  out.append(piece.data() + start, piece.size() - start);
}

}  // namespace

bool needs_quotes(std::string_view value) {
  for (char c : value)
    if (is_special(c))
      return true;
  return false;
}

void append_field(std::string& out, std::string_view value) {
  if (!needs_quotes(value)) {
    out.append(value);
    return;
  }
  out.push_back('"');
  append_escaped(out, value);
  out.push_back('"');
}

void write_rows(OutputFile& file, const FoldedRows& rows) {
  const ValueStore& store = *rows.values;
  std::string buffer;
  buffer.reserve(kBufferSize + 4096);
  uint64_t in_row = 0;
  uint64_t begin = 0;
  for (uint64_t i = 0; i < rows.total_items; ++i) {
    uint64_t end = value_end(store, i);
    if (in_row > 0)
      buffer.push_back(',');
    std::string_view first = stored_bytes(store, begin, end);
    if (first.size() == end - begin) {
      append_field(buffer, first);  // the usual case: one contiguous piece
    } else {
      // A value across two chunks: test and write piece by piece.
      bool quote = false;
      for (uint64_t at = begin; at < end && !quote;) {
        std::string_view piece = stored_bytes(store, at, end);
        quote = needs_quotes(piece);
        at += piece.size();
      }
      if (quote)
        buffer.push_back('"');
      for (uint64_t at = begin; at < end;) {
        std::string_view piece = stored_bytes(store, at, end);
        if (quote)
          append_escaped(buffer, piece);
        else
          buffer.append(piece);
        at += piece.size();
        if (buffer.size() >= kBufferSize) {
          file.write(buffer.data(), buffer.size());
          buffer.clear();
        }
      }
      if (quote)
        buffer.push_back('"');
    }
    begin = end;
    if (++in_row == rows.items_per_row || i + 1 == rows.total_items) {
      buffer.append("\r\n", 2);
      in_row = 0;
    }
    if (buffer.size() >= kBufferSize) {
      check_interrupt();
      file.write(buffer.data(), buffer.size());
      buffer.clear();
    }
  }
  check_interrupt();
  file.write(buffer.data(), buffer.size());
}
