#include "convert/csv_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_util.h"

using namespace brindlecast;

namespace {

// Writes `rows` to a file with `kernel` and returns its bytes.
std::string write_to_file(const FoldedRows& rows, Kernel kernel) {
  TempDir dir;
  std::string path = dir / "out.csv";
  {
    Folder folder(path);
    OutputFile file(folder, path);
    write_rows(file, rows, kernel);
    place_over(file, path);
  }
  return read_file(path);
}

// Writes `rows` with every kernel this machine runs; all must agree.
std::string write_to_file(const FoldedRows& rows) {
  std::string bytes = write_to_file(rows, Kernel::kPortable);
  for (Kernel kernel : supported_kernels())
    EXPECT_EQ(write_to_file(rows, kernel), bytes) << kernel_name(kernel);
  return bytes;
}

// The rows as the rule has them, field by field: what write_rows must write
// however it gets there.
std::string by_the_rule(const std::vector<std::string>& values, uint64_t items_per_row) {
  std::string csv;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    if (needs_quotes(v)) {
      csv += '"';
      for (char c : v)
        csv += c == '"' ? std::string("\"\"") : std::string(1, c);
      csv += '"';
    } else {
      csv += v;
    }
    csv += (i + 1) % items_per_row == 0 || i + 1 == values.size() ? "\r\n" : ",";
  }
  return csv;
}

// Writes `values` folded `items_per_row` a row with every kernel and
// compares with the rule, showing only where the bytes first differ (the
// output may be megabytes long).
void expect_rows_by_the_rule(const std::vector<std::string>& values, uint64_t items_per_row) {
  ValueStore store;
  for (const std::string& v : values)
    append_value(store, v);
  uint64_t count = values.size();
  FoldedRows rows{&store, count, items_per_row, (count + items_per_row - 1) / items_per_row};
  std::string expected = by_the_rule(values, items_per_row);
  for (Kernel kernel : supported_kernels()) {
    std::string bytes = write_to_file(rows, kernel);
    size_t at = 0;
    while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
      ++at;
    EXPECT_TRUE(bytes == expected)
        << kernel_name(kernel) << ": " << bytes.size() << " bytes instead of " << expected.size()
        << ", first difference at " << at << ": " << escaped(bytes.substr(at, 40)) << " instead of "
        << escaped(expected.substr(at, 40));
  }
}

TEST(CsvWriter, QuotesOnlyWhereNeeded) {
  struct Case {
    std::string value, field;
  } cases[] = {
      {"plain", "plain"},
      {"with space", "with space"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"\"\"", "\"\"\"\"\"\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"lf\nhere", "\"lf\nhere\""},
      {"a\tb;c'd", "a\tb;c'd"},                              // tab, semicolon, apostrophe: bare
      {"\uFEFF\u00E9\U0001F50D", "\uFEFF\u00E9\U0001F50D"},  // UTF-8 passes through
      {",", "\",\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(in_quotes(c.value));
    EXPECT_EQ(needs_quotes(c.value), c.field != c.value);
    ValueStore store;
    append_value(store, "x");
    append_value(store, c.value);
    EXPECT_EQ(write_to_file(FoldedRows{&store, 2, 2, 1}), "x," + c.field + "\r\n");
  }
}

TEST(CsvWriter, CrLfAfterEveryRecordAndNoPadding) {
  ValueStore store;
  for (const char* v : {"a", "b,c", "d", "e\"f", "g", "h", "i"})
    append_value(store, v);
  EXPECT_EQ(write_to_file(fold_rows(store)), "a\r\n\"b,c\"\r\nd\r\n\"e\"\"f\"\r\ng\r\nh\r\ni\r\n");
  EXPECT_EQ(write_to_file(FoldedRows{&store, 7, 3, 3}), "a,\"b,c\",d\r\n\"e\"\"f\",g,h\r\ni\r\n");
  EXPECT_EQ(write_to_file(FoldedRows{&store, 6, 2, 3}),  // last row full
            "a,\"b,c\"\r\nd,\"e\"\"f\"\r\ng,h\r\n");

  ValueStore one;
  append_value(one, "only");
  EXPECT_EQ(write_to_file(fold_rows(one)), "only\r\n");
}

// A value that crosses from one chunk of the store into the next is written
// in pieces; it must be quoted as a whole whichever piece needs it.
TEST(CsvWriter, ValueAcrossStoreChunksIsQuotedAsAWhole) {
  const size_t kChunk = ValueStore::kByteChunkSize;
  struct Case {
    const char* name;
    std::string spanning;  // its first 4 bytes end the first chunk
    std::string field;
  } cases[] = {
      {"comma in the second piece", "abcd,efg", "\"abcd,efg\""},
      {"quote in the first piece", "a\"cdefg", "\"a\"\"cdefg\""},
      {"quote right after the boundary", "abcd\"efg", "\"abcd\"\"efg\""},
      {"quotes in both pieces", "\"bcd\"efg\"", "\"\"\"bcd\"\"efg\"\"\""},
      {"nothing to quote", "abcdefgh", "abcdefgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueStore store;
    // With "y" after it, the filler leaves 4 bytes of the first chunk free.
    const std::string filler(kChunk - 5, 'x');
    append_value(store, filler);
    append_value(store, "y");
    append_value(store, c.spanning);
    append_value(store, "z");
    ASSERT_GT(byte_count(store), kChunk);  // the value spans two chunks
    std::string bytes = write_to_file(FoldedRows{&store, 4, 2, 2});
    std::string expected = filler + ",y\r\n" + c.field + ",z\r\n";
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected) << "tail: " << escaped(bytes.substr(kChunk - 16));
  }
}

// Many values of every length class (empty, up to the 32 bytes of one copy,
// up to the one-byte length mark, longer), a few of them with a character
// to quote anywhere in them, so that values to quote fall inside stretches
// tested in bulk, on block edges and in long values; more than the output
// buffer holds, in batches all short and batches with long ones.
TEST(CsvWriter, MixedValuesAsTheRuleHasThem) {
  std::mt19937 random(7);
  for (uint64_t items_per_row : {1, 3}) {
    SCOPED_TRACE(items_per_row);
    std::vector<std::string> values;
    size_t bytes = 0;
    while (bytes < (size_t{3} << 20)) {
      // Long values seldom, as in real columns: most batches hold none.
      uint32_t kind = random() % 10000;
      size_t size = kind < 300    ? 0
                    : kind < 9985 ? 1 + random() % 32
                    : kind < 9998 ? 33 + (random() % 2 ? random() % 2 : random() % 222)
                                  : 255 + random() % 300;
      std::string v(size, 'a');
      for (char& c : v)
        c = static_cast<char>('a' + random() % 26);
      if (size > 0 && random() % 50 == 0)
        v[random() % size] = ",\"\r\n"[random() % 4];
      bytes += v.size();
      values.push_back(std::move(v));
    }
    expect_rows_by_the_rule(values, items_per_row);
  }
}

// A value to quote goes into the output buffer piece by piece, its quotes
// doubled as they come: one larger than the buffer (1 MiB), full of quotes,
// between short values, must come out whole, however the buffer's flushes
// cut it.
TEST(CsvWriter, QuotedValueLargerThanTheOutputBuffer) {
  std::string large;
  while (large.size() < (size_t{5} << 19))
    large += "ab\"c,";
  expect_rows_by_the_rule({"x", large, "\"", large + "\"", "y"}, 2);
}

// Short values are written in batches, and a batch whose bytes hold nothing
// to quote is written without a test per value: a single value to quote
// must be found wherever it lies among them, first or last of a batch or
// next to one.
TEST(CsvWriter, OneValueToQuoteAmongManyClean) {
  std::mt19937 random(3);
  for (size_t longest : {2, 8}) {  // many empty values among the first
    std::vector<std::string> clean;
    for (int i = 0; i < 1100; ++i)
      clean.push_back(std::string(random() % (longest + 1), static_cast<char>('a' + i % 26)));
    for (size_t place : {0, 1, 63, 64, 255, 256, 257, 511, 512, 767, 1023, 1099}) {
      SCOPED_TRACE("values up to " + std::to_string(longest) + " bytes, to quote at " +
                   std::to_string(place));
      std::vector<std::string> values = clean;
      values[place] += ',';
      expect_rows_by_the_rule(values, 1);
    }
  }
}

// Near the end of a chunk of the store's bytes, values are tested and
// copied differently (no copy may read past the chunk); the next chunk
// starts with nothing known. Values of every kind at each distance from
// the end, some ending right at it.
TEST(CsvWriter, ValuesNearAStoreChunkEnd) {
  const size_t kChunk = ValueStore::kByteChunkSize;
  const std::vector<std::string> tail = {"",
                                         "ab",
                                         "",
                                         "c,d",
                                         "efghijklmnopqrstuvwxyz0123456789AB",
                                         "",
                                         "\"",
                                         "x",
                                         std::string(40, 'y'),
                                         "",
                                         "z"};
  for (size_t left : {0, 1, 32, 33, 64, 95, 96, 97, 160}) {
    SCOPED_TRACE("bytes left in the first chunk: " + std::to_string(left));
    std::vector<std::string> values = {std::string(kChunk - left, 'p')};
    values.insert(values.end(), tail.begin(), tail.end());
    expect_rows_by_the_rule(values, 2);
  }
}

}  // namespace
