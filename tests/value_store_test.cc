#include "convert/value_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stored_values.h"

using namespace brindlecast;

namespace {

// The byte offset at which each value begins, and the end of the last.
std::vector<uint64_t> value_offsets(const ValueStore& store) {
  std::vector<uint64_t> offsets = {0};
  for_each_value_size(store, value_count(store),
                      [&](uint64_t size) { offsets.push_back(offsets.back() + size); });
  return offsets;
}

// Every value read back in order, its place among the value bytes included.
void expect_values(const ValueStore& store, const std::vector<std::string>& values) {
  ASSERT_EQ(value_count(store), values.size());
  std::vector<uint64_t> offsets = value_offsets(store);
  std::vector<std::string> stored = stored_values(store);
  uint64_t offset = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    EXPECT_EQ(offsets[i], offset);
    offset += values[i].size();
    EXPECT_TRUE(stored[i] == values[i]);  // not printed: megabytes long
  }
  EXPECT_EQ(offsets.back(), offset);
  EXPECT_EQ(byte_count(store), offset);

  // The same sizes in runs: short ones a byte each, long ones apart.
  std::vector<uint64_t> sizes;
  for_each_size_run(
      store, value_count(store),
      [&](const uint8_t* run, uint64_t n) {
        EXPECT_GT(n, 0u);
        for (uint64_t i = 0; i < n; ++i) {
          EXPECT_LT(run[i], ValueStore::kLarge);
          sizes.push_back(run[i]);
        }
      },
      [&](uint64_t size) {
        EXPECT_GE(size, ValueStore::kLarge);
        sizes.push_back(size);
      });
  ASSERT_EQ(sizes.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(sizes[i], values[i].size()) << "value " << i;
}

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

  expect_values(store, values);
  EXPECT_EQ(byte_count(store), 4 * kChunk + 7);  // 4 chunks and 7 bytes

  // The spanning value comes in two pieces, split at the chunk boundary;
  // what may be read from its start runs to the end of the first chunk.
  std::string_view first = stored_bytes(store, kChunk - 5, kChunk + 5);
  EXPECT_EQ(first, values[1].substr(0, 5));
  std::string_view second = stored_bytes(store, kChunk, kChunk + 5);
  EXPECT_EQ(second, values[1].substr(5));
  EXPECT_EQ(readable_from(store, kChunk - 5).size(), 5u);
  EXPECT_EQ(readable_from(store, kChunk).size(), 0u);
  EXPECT_EQ(readable_from(store, 4 * kChunk + 7).size(), kChunk - 7);
}

// From its second chunk on, a store makes its next chunk ready on another
// thread: a store moved, or dropped, while that is under way stays whole and
// leaves nothing behind (the sanitizers' build would see a leak or a use
// after free).
TEST(ValueStore, MovedAndDroppedWhileItsNextChunkIsMadeReady) {
  const size_t kChunk = ValueStore::kByteChunkSize;
  for (unsigned round = 0; round < 3; ++round) {
    std::vector<std::string> values = {pattern(kChunk + 1, round), pattern(7, round)};
    ValueStore store;
    for (const std::string& v : values)
      append_value(store, v);
    ValueStore moved = std::move(store);
    expect_values(moved, values);
    if (round == 1)
      moved = ValueStore();  // as a failed reading drops what it gathered
  }
}

TEST(ValueStore, LengthsAcrossTheirChunkBoundary) {
  ValueStore store;
  std::vector<std::string> values;
  for (uint64_t i = 0; i < ValueStore::kLengthChunkSize + 3; ++i) {
    values.push_back(std::to_string(i));
    append_value(store, values.back());
  }
  expect_values(store, values);
}

// Lengths of 255 bytes and more are kept apart from the one length byte a
// value.
TEST(ValueStore, LengthsAroundTheLongMark) {
  std::vector<std::string> values;
  for (size_t n : {254, 255, 256, 0, 1, 1000, 255, 3})
    values.push_back(pattern(n, static_cast<unsigned>(values.size())));
  for (unsigned i = 0; i < 150; ++i)  // long ones among short ones
    values.push_back(pattern(i % 7 == 0 ? 300 : i % 5, i));
  ValueStore store;
  for (const std::string& v : values)
    append_value(store, v);
  expect_values(store, values);
}

}  // namespace
