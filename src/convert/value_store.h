// The extracted values, held compactly: their bytes end to end in large
// chunks and one 64-bit end offset per value. No allocation per value, and
// growth never copies what is already stored.
#ifndef BRINDLECAST_CONVERT_VALUE_STORE_H_
#define BRINDLECAST_CONVERT_VALUE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/large_memory.h"

struct ValueStore {
  static constexpr int kByteChunkBits = 24;  // 16 MiB of value bytes a chunk
  static constexpr int kEndChunkBits = 20;   // 1 Mi end offsets (8 MiB) a chunk
  static constexpr uint64_t kByteChunkSize = uint64_t{1} << kByteChunkBits;
  static constexpr uint64_t kEndChunkSize = uint64_t{1} << kEndChunkBits;

  std::vector<LargeArray<char>> byte_chunks;
  std::vector<LargeArray<uint64_t>> end_chunks;
  uint64_t byte_count = 0;   // bytes of all values together
  uint64_t value_count = 0;  // number of values (total_items)
};

// Appends one value at the end.
inline void append_value(ValueStore& store, std::string_view value);

// The part of append_value that starts new chunks, out of the way of the
// common case.
void append_value_growing(ValueStore& store, std::string_view value);

// Offset of the first byte of value `i` (0-based) among all value bytes.
uint64_t value_begin(const ValueStore& store, uint64_t i);
// Offset just past the last byte of value `i`.
uint64_t value_end(const ValueStore& store, uint64_t i);

// The longest contiguous run of stored bytes starting at byte offset `begin`
// and ending at most at `end` (a value may span two chunks).
std::string_view stored_bytes(const ValueStore& store, uint64_t begin, uint64_t end);

// Value `i` as a string (a copy; for tests and small uses).
std::string value_at(const ValueStore& store, uint64_t i);

inline void append_value(ValueStore& store, std::string_view value) {
  uint64_t offset = store.byte_count & (ValueStore::kByteChunkSize - 1);
  uint64_t slot = store.value_count & (ValueStore::kEndChunkSize - 1);
  if (offset == 0 || slot == 0 || value.size() > ValueStore::kByteChunkSize - offset) {
    append_value_growing(store, value);
    return;
  }
  std::memcpy(store.byte_chunks.back().get() + offset, value.data(), value.size());
  store.byte_count += value.size();
  store.end_chunks.back()[slot] = store.byte_count;
  ++store.value_count;
}

#endif  // BRINDLECAST_CONVERT_VALUE_STORE_H_
