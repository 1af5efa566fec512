// CSV writing, read back by a strict RFC 4180 reader of our own: what
// write_rows writes must parse back to exactly the folded rows, each field
// quoted exactly when it needs quotes, every record ended by CR LF. Also the
// folding arithmetic for any count of values.
//
// Input: byte 0 picks the values per row (1..4) and, in its bits 2 to 4, how
// many bytes (0..7) before the store's 16 MiB chunk edge the next value
// starts when byte 1 is FF: then a value of nearly 16 MiB comes first, so
// that the fuzzed values straddle the edge (slow, so kept rare); bytes 2..9
// are a count of values for the folding arithmetic; the rest are the values,
// separated by 0xFF bytes (which UTF-8 never holds), empty ones dropped.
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

namespace {

using Record = std::vector<std::string>;

bool needs_quotes_by_rule(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Reads `csv` strictly: fields separated by commas, each record ended by
// CR LF (the last one too); a field is either bare (no comma, quote, CR or
// LF in it) or enclosed in quotes with inner quotes doubled. Fails the run on
// anything else, and when a field is quoted without needing it.
std::vector<Record> read_csv(std::string_view csv) {
  std::vector<Record> records;
  size_t i = 0;
  while (i < csv.size()) {
    Record record;
    while (true) {
      std::string field;
      bool quoted = csv[i] == '"';
      if (quoted) {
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
      } else {
        size_t end = std::min(csv.find_first_of(",\r", i), csv.size());
        field = csv.substr(i, end - i);
        ref::check(field.find_first_of("\"\n") == std::string::npos,
                   "bare field holds a quote or LF", field);
        i = end;
      }
      record.push_back(field);
      ref::check(i < csv.size(), "last record without CR LF");
      if (csv[i] == ',') {
        ++i;
        continue;
      }
      ref::check(csv.substr(i, 2) == "\r\n", "record not ended by CR LF");
      i += 2;
      break;
    }
    records.push_back(record);
  }
  return records;
}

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
  bool straddle = data[1] == 0xFF;
  uint64_t count;
  std::memcpy(&count, data + 2, 8);
  check_fold_count(count);

  std::vector<std::string> values;
  if (straddle)
    values.push_back(std::string(ValueStore::kByteChunkSize - ((data[0] >> 2) & 7), 'x'));
  std::string_view rest(reinterpret_cast<const char*>(data) + 10, size - 10);
  for (size_t start = 0; start <= rest.size();) {
    size_t cut = std::min(rest.find('\xFF', start), rest.size());
    if (cut > start)
      values.emplace_back(rest.substr(start, cut - start));
    start = cut + 1;
  }
  if (values.empty())
    return 0;

  ValueStore store;
  for (const std::string& v : values)
    append_value(store, v);
  for (size_t i = 0; i < values.size(); ++i)
    ref::check(value_at(store, i) == values[i], "value store lost a value");

  // Folded the real way (one value per row at this size), and with more
  // values per row, as a larger column would be; a store with a value of
  // nearly 16 MiB is written once only, it is slow.
  std::vector<uint64_t> widths = {items_per_row};
  if (!straddle && items_per_row != 1)
    widths.insert(widths.begin(), 1);
  for (uint64_t ipr : widths) {
    FoldedRows rows = fold_rows(store);
    ref::check(rows.items_per_row == 1 && rows.row_count == values.size(), "fold_rows");
    rows.items_per_row = ipr;
    rows.row_count = (values.size() + ipr - 1) / ipr;

    static const MemoryFile csv = make_memory_file("csv");
    {
      OutputFile file(csv.path);
      write_rows(file, rows);
      file.close();
    }
    std::vector<Record> records = read_csv(content(csv));
    ref::check(records.size() == rows.row_count, "record count");
    size_t next = 0;
    for (size_t r = 0; r < records.size(); ++r) {
      ref::check(records[r].size() == row_length(rows, r), "record length");
      for (const std::string& field : records[r])
        ref::check(next < values.size() && field == values[next++], "field differs", field);
    }
    ref::check(next == values.size(), "records do not rejoin to the values");
  }
  return 0;
}
