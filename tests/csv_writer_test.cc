#include "convert/csv_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Writes `rows` to a file with `kernel` and returns its bytes.
std::string write_to_file(const FoldedRows& rows, Kernel kernel) {
  TempDir dir;
  std::string path = dir / "out.csv";
  {
    OutputFile file(path);
    write_rows(file, rows, kernel);
    file.close();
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
      {"a\tb;c'd", "a\tb;c'd"},          // tab, semicolon, apostrophe: bare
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
  EXPECT_EQ(write_to_file(fold_rows(store)),
            "a\r\n\"b,c\"\r\nd\r\n\"e\"\"f\"\r\ng\r\nh\r\ni\r\n");
  EXPECT_EQ(write_to_file(FoldedRows{&store, 7, 3, 3}),
            "a,\"b,c\",d\r\n\"e\"\"f\",g,h\r\ni\r\n");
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

}  // namespace
