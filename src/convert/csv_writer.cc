#include "convert/csv_writer.h"

#include <cstring>
#include <memory>

#include "base/byte_masks.h"
#include "base/interrupt.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
// Values up to this long take the fast way: tested and copied as one or two
// 16-byte vectors.
constexpr uint64_t kShortValue = 32;
// Room after the buffer for one short value copied whole and a record end
// (three bytes: the last one may replace a comma).
constexpr size_t kBufferSlack = kShortValue + 3;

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

// The output buffer: filled in place, written to the file when full.
struct Output {
  OutputFile& file;
  std::unique_ptr<char[]> buffer;
  char* at;  // where the next byte goes

  explicit Output(OutputFile& f)
      : file(f), buffer(new char[kBufferSize + kBufferSlack]), at(buffer.get()) {}

  bool full() const { return at >= buffer.get() + kBufferSize; }
  void flush() {
    check_interrupt();
    file.write(buffer.get(), static_cast<size_t>(at - buffer.get()));
    at = buffer.get();
  }
  void put(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t room = static_cast<size_t>(buffer.get() + kBufferSize - at);
      size_t n = bytes.size() < room ? bytes.size() : room;
      std::memcpy(at, bytes.data(), n);
      at += n;
      bytes.remove_prefix(n);
      if (full())
        flush();
    }
  }
};

// Copies the `size` bytes (1 to kShortValue) of a value at `value` to `out`
// unless one of them must be quoted; then it returns false, and what it
// copied is left to be overwritten. Reads and writes kShortValue bytes.
template <typename V>
inline bool copy_short_bare(const char* value, uint64_t size, char* out) {
  uint64_t in_value = (uint64_t{1} << size) - 1;
  if (size <= 16) {
    auto bytes = V::template Bytes<16>::load(value);
    if ((bytes.equal(',', '"', '\r', '\n') & in_value) != 0)
      return false;
    bytes.store(out);
    return true;
  }
  auto bytes = V::template Bytes<32>::load(value);
  if ((bytes.equal(',', '"', '\r', '\n') & in_value) != 0)
    return false;
  bytes.store(out);
  return true;
}

// Writes the value at [begin, end) of the store's bytes as one field, the
// general way: it may lie across two chunks and may need quotes. Kept out
// of line, so that the common case keeps its values in registers.
[[gnu::noinline]] void put_field(Output& out, const ValueStore& store, uint64_t begin,
                                 uint64_t end) {
  bool quote = false;
  for (uint64_t at = begin; at < end && !quote;) {
    std::string_view piece = stored_bytes(store, at, end);
    quote = needs_quotes(piece);
    at += piece.size();
  }
  if (!quote) {
    for (uint64_t at = begin; at < end;) {
      std::string_view piece = stored_bytes(store, at, end);
      out.put(piece);
      at += piece.size();
    }
    return;
  }
  std::string field = "\"";
  for (uint64_t at = begin; at < end;) {
    std::string_view piece = stored_bytes(store, at, end);
    append_escaped(field, piece);
    at += piece.size();
    if (field.size() >= kBufferSize) {
      out.put(field);
      field.clear();
    }
  }
  field.push_back('"');
  out.put(field);
}

}  // namespace

bool needs_quotes(std::string_view value) {
  for (char c : value)
    if (is_special(c))
      return true;
  return false;
}

namespace {

// write_rows() with the vector instruction set V.
template <typename V>
void write_rows_with(OutputFile& file, const FoldedRows& rows) {
  const ValueStore& store = *rows.values;
  Output out(file);
  const char* const limit = out.buffer.get() + kBufferSize;
  const uint64_t items_per_row = rows.items_per_row;
  uint64_t left_in_row = items_per_row;
  uint64_t begin = 0;
  // The stored bytes from `begin` on, up to the end of their chunk. Empty
  // at first and at the start of every chunk: the general way sets them.
  const char* bytes = nullptr;
  const char* bytes_end = nullptr;
  char* at = out.at;  // kept in a register; out.at is brought up to date around calls

  for_each_value_size(store, rows.total_items, [&](uint64_t size) {
    // Written only here, so that the separator after the last value is
    // still in the buffer when the loop ends.
    if (at >= limit) {
      out.at = at;
      out.flush();
      at = out.at;
    }
    uint64_t end = begin + size;
    // The usual value: short, with a whole vector of its chunk from its
    // start on, nothing to quote.
    if (size - 1 < kShortValue && bytes_end - bytes >= static_cast<ptrdiff_t>(kShortValue) &&
        copy_short_bare<V>(bytes, size, at)) {
      at += size;
      bytes += size;
    } else {
      out.at = at;
      put_field(out, store, begin, end);
      at = out.at;
      std::string_view readable = readable_from(store, end);
      bytes = readable.data();
      bytes_end = readable.data() + readable.size();
    }
    begin = end;
    if (--left_in_row == 0) {  // every record ends in CR LF
      at[0] = '\r';
      at[1] = '\n';
      at += 2;
      left_in_row = items_per_row;
    } else {
      *at++ = ',';
    }
  });
  if (left_in_row != items_per_row) {  // the last record is short: it ends in CR LF too
    at[-1] = '\r';
    *at++ = '\n';
  }
  out.at = at;
  out.flush();
}

}  // namespace

void write_rows(OutputFile& file, const FoldedRows& rows, Kernel kernel) {
  with_kernel(kernel, [&]<typename V>() { write_rows_with<V>(file, rows); });
}
