#include "convert/value_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A value of `n` bytes that differs at every position, so that a byte read
// from the wrong place shows.
std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>('!' + (i * 7 + seed) % 90);
  return s;
}

TEST(ValueStore, ValuesAcrossByteChunkBoundariesReadBackExactly) {
  const size_t kChunk = ValueStore::kByteChunkSize;
  std::vector<std::string> values = {
      pattern(kChunk - 5, 1),      // fills the first chunk up to 5 bytes
      pattern(10, 2),              // 5 bytes in the first chunk, 5 in the second
      pattern(kChunk - 5, 3),      // ends exactly at the end of the second chunk
      pattern(1, 4),               // starts the third chunk
      pattern(2 * kChunk + 3, 5),  // spans three chunk boundaries at once
      pattern(3, 6),
  };
  ValueStore store;
  for (const std::string& v : values)
    append_value(store, v);

  ASSERT_EQ(store.value_count, values.size());
  EXPECT_EQ(store.byte_chunks.size(), 5u);  // 4 chunks and 7 bytes
  uint64_t offset = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    EXPECT_EQ(value_begin(store, i), offset);
    offset += values[i].size();
    EXPECT_EQ(value_end(store, i), offset);
    EXPECT_TRUE(value_at(store, i) == values[i]);  // not printed: megabytes long
  }
  EXPECT_EQ(store.byte_count, offset);

  // The spanning value comes in two pieces, split at the chunk boundary.
  std::string_view first = stored_bytes(store, value_begin(store, 1), value_end(store, 1));
  EXPECT_EQ(first, values[1].substr(0, 5));
  std::string_view second = stored_bytes(store, kChunk, value_end(store, 1));
  EXPECT_EQ(second, values[1].substr(5));
}

TEST(ValueStore, EndOffsetsAcrossTheirChunkBoundary) {
  ValueStore store;
  const uint64_t n = ValueStore::kEndChunkSize + 3;
  for (uint64_t i = 0; i < n; ++i)
    append_value(store, std::to_string(i));
  ASSERT_EQ(store.value_count, n);
  EXPECT_EQ(store.end_chunks.size(), 2u);
  for (uint64_t i : {uint64_t{0}, ValueStore::kEndChunkSize - 1, ValueStore::kEndChunkSize,
                     ValueStore::kEndChunkSize + 1, n - 1})
    EXPECT_EQ(value_at(store, i), std::to_string(i));
}

// Lengths of 255 bytes and more are kept apart from the one length byte a
// value; ends are sums of lengths from the start of a group of 64 values.
TEST(ValueStore, LengthsAroundTheLongMarkAndAcrossGroups) {
  std::vector<std::string> values;
  for (size_t n : {254, 255, 256, 0, 1, 1000, 255, 3})
    values.push_back(pattern(n, static_cast<unsigned>(values.size())));
  for (unsigned i = 0; i < 150; ++i)  // groups of 64 values, with long ones among them
    values.push_back(pattern(i % 7 == 0 ? 300 : i % 5, i));
  ValueStore store;
  for (const std::string& v : values)
    append_value(store, v);
  uint64_t offset = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    EXPECT_EQ(value_begin(store, i), offset);
    offset += values[i].size();
    EXPECT_EQ(value_end(store, i), offset);
    EXPECT_EQ(value_at(store, i), values[i]);
  }
}

}  // namespace
