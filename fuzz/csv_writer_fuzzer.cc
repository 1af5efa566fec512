// CSV writing, read back by a strict RFC 4180 reader of our own: what
// write_rows writes must parse back to exactly the folded rows, each field
// quoted exactly when it needs quotes, every record ended by CR LF. Also the
// folding arithmetic for any count of values.
//
// Input: byte 0 picks the values per row (1..4) and, in its bits 2 to 4, how
// many bytes (0..7) before the store's 16 MiB chunk edge the next value
// starts when byte 1 is FF and the sum of all bytes is a multiple of 16: then
// a value of nearly 16 MiB comes first, so that the fuzzed values straddle
// the edge (writing it takes a second; the sum keeps such inputs rare, the
// fuzzer cannot aim at it); bytes 2..9
// are a count of values for the folding arithmetic; the rest are the values,
// separated by 0xFF bytes (which UTF-8 never holds), empty ones dropped.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/csv_writer.h"
#include "convert/file_io.h"
#include "convert/fold_rows.h"
#include "convert/value_store.h"
#include "memory_file.h"
#include "reference.h"
#include "stored_values.h"

using namespace brindlecast;

namespace {

// Offset of the first `a` or `b` in `text` from `from` on, or its size.
// Through memchr, so that a field of 16 MiB is looked through quickly.
size_t find_either(std::string_view text, size_t from, char a, char b) {
  size_t end = text.size();
  for (char c : {a, b}) {
    const void* hit = from < end ? std::memchr(text.data() + from, c, end - from) : nullptr;
    if (hit)
      end = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  }
  return end;
}

bool needs_quotes_by_rule(std::string_view field) {
  return find_either(field, 0, ',', '"') < field.size() ||
         find_either(field, 0, '\r', '\n') < field.size();
}

// Reads `csv` strictly: fields separated by commas, each record ended by
// CR LF (the last one too); a field is either bare (no comma, quote, CR or
// LF in it) or enclosed in quotes with inner quotes doubled. Fails the run on
// anything else, and when a field is quoted without needing it. Returns the
// number of fields of each record and calls `take(field)` for every field in
// order (bare fields are views into `csv`, so a huge one costs nothing).
template <typename Take>
std::vector<size_t> read_csv(std::string_view csv, Take take) {
  std::vector<size_t> records;
  size_t i = 0;
  while (i < csv.size()) {
    size_t fields = 0;
    while (true) {
      if (csv[i] == '"') {
        std::string field;
        ++i;
        while (true) {
          ref::check(i < csv.size(), "quoted field not closed");
          if (csv[i] == '"') {
            if (i + 1 < csv.size() && csv[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += csv[i++];
        }
        ref::check(needs_quotes_by_rule(field), "field quoted without need", field);
        take(std::string_view(field));
      } else {
        size_t end = find_either(csv, i, ',', '\r');
        std::string_view field = csv.substr(i, end - i);
        ref::check(find_either(field, 0, '"', '\n') == field.size(),
                   "bare field holds a quote or LF", std::string(field.substr(0, 200)));
        take(field);
        i = end;
      }
      ++fields;
      ref::check(i < csv.size(), "last record without CR LF");
      if (csv[i] == ',') {
        ++i;
        continue;
      }
      ref::check(csv.substr(i, 2) == "\r\n", "record not ended by CR LF");
      i += 2;
      break;
    }
    records.push_back(fields);
  }
  return records;
}

// The whole content of the file at `path`, mapped rather than copied.
struct Mapped {
  explicit Mapped(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      std::abort();
    size = static_cast<size_t>(lseek(fd, 0, SEEK_END));
    if (size > 0) {
      data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (data == MAP_FAILED)
        std::abort();
    }
    close(fd);
  }
  ~Mapped() {
    if (size > 0)
      munmap(data, size);
  }
  std::string_view view() const { return {static_cast<const char*>(data), size}; }
  void* data = nullptr;
  size_t size = 0;
};

// The folding arithmetic: the fewest values per row that keep the rows
// within a million, and the rows that makes.
void check_fold_count(uint64_t total) {
  FoldedRows rows = fold_count(total);
  if (total == 0)
    return;
  using Wide = unsigned __int128;  // products below may pass 64 bits
  uint64_t ipr = rows.items_per_row;
  ref::check(ipr >= 1 && rows.row_count >= 1 && rows.row_count <= kMaxRows, "too many rows",
             std::to_string(total));
  ref::check(Wide{rows.row_count - 1} * ipr < total && Wide{rows.row_count} * ipr >= total,
             "row count does not cover the values", std::to_string(total));
  // One value fewer per row would need more than a million rows.
  ref::check(ipr == 1 || Wide{kMaxRows} * (ipr - 1) < total, "more values per row than needed",
             std::to_string(total));
  ref::check(row_length(rows, 0) == std::min(ipr, total), "first row length");
  uint64_t last = row_length(rows, rows.row_count - 1);
  ref::check(last >= 1 && last <= ipr && Wide{rows.row_count - 1} * ipr + last == total,
             "last row length", std::to_string(total));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10)
    return 0;
  uint64_t items_per_row = 1 + data[0] % 4;
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i)
    sum += data[i];
  bool straddle = data[1] == 0xFF && sum % 16 == 0;
  uint64_t count;
  std::memcpy(&count, data + 2, 8);
  check_fold_count(count);

  // A value of nearly 16 MiB first, when asked for; made once, never copied.
  static const std::string pad(ValueStore::kByteChunkSize, 'x');
  std::vector<std::string_view> values;
  if (straddle)
    values.push_back(std::string_view(pad).substr((data[0] >> 2) & 7));
  std::string_view rest(reinterpret_cast<const char*>(data) + 10, size - 10);
  for (size_t start = 0; start <= rest.size();) {
    size_t cut = std::min(rest.find('\xFF', start), rest.size());
    if (cut > start)
      values.push_back(rest.substr(start, cut - start));
    start = cut + 1;
  }
  if (values.empty())
    return 0;

  ValueStore store;
  for (std::string_view v : values)
    append_value(store, v);
  std::vector<std::string> stored = stored_values(store);
  for (size_t i = straddle ? 1 : 0; i < values.size(); ++i)
    ref::check(stored[i] == values[i], "value store lost a value");

  // Folded the real way (one value per row at this size), and with more
  // values per row, as a larger column would be.
  std::vector<uint64_t> widths = {1};
  if (items_per_row != 1)
    widths.push_back(items_per_row);
  for (uint64_t ipr : widths) {
    FoldedRows rows = fold_rows(store);
    ref::check(rows.items_per_row == 1 && rows.row_count == values.size(), "fold_rows");
    rows.items_per_row = ipr;
    rows.row_count = (values.size() + ipr - 1) / ipr;

    // Each vector instruction set this machine runs writes the same.
    for (Kernel kernel : supported_kernels()) {
      static const MemoryFile csv = make_memory_file("csv");
      static const Folder folder(csv.path);
      {
        OutputFile file(folder, csv.path);
        write_rows(file, rows, kernel);
        place_over(file, csv.path);
      }
      Mapped written(csv.path);
      size_t next = 0;
      std::vector<size_t> records = read_csv(written.view(), [&](std::string_view field) {
        ref::check(next < values.size() && field == values[next], "field differs",
                   std::string(field.substr(0, 200)));
        ++next;
      });
      ref::check(next == values.size(), "records do not rejoin to the values");
      ref::check(records.size() == rows.row_count, "record count");
      for (size_t r = 0; r < records.size(); ++r)
        ref::check(records[r] == row_length(rows, r), "record length");
    }
  }
  return 0;
}
