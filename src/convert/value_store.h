// The extracted values, held compactly: their bytes end to end in large
// chunks, and for each value where it ends, in 32 bits. No allocation per
// value, and growth never copies what is already stored.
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
  static constexpr int kEndChunkBits = 20;   // 1 Mi end offsets (4 MiB) a chunk
  static constexpr uint64_t kByteChunkSize = uint64_t{1} << kByteChunkBits;
  static constexpr uint64_t kEndChunkSize = uint64_t{1} << kEndChunkBits;

  // Where a run of end offsets counts from: the start of a byte chunk.
  struct EndBase {
    uint64_t first_slot;  // the first offset of the run, within its end chunk
    uint64_t offset;      // what the run's offsets count from
  };
  // The ends of kEndChunkSize values (fewer in the last chunk). Each offset
  // counts from the last base whose first slot is at or before it; a new
  // base starts whenever values end in a later byte chunk, so no offset is
  // larger than kByteChunkSize and 32 bits hold any of them.
  struct EndChunk {
    LargeArray<uint32_t> ends;
    std::vector<EndBase> bases;  // the first one has first_slot 0
  };

  std::vector<LargeArray<char>> byte_chunks;
  std::vector<EndChunk> end_chunks;
  uint64_t byte_count = 0;   // bytes of all values together
  uint64_t value_count = 0;  // number of values (total_items)
  uint64_t end_base = 0;     // the base the next end offset counts from
};

// Appends one value at the end.
inline void append_value(ValueStore& store, std::string_view value);

// append_value for a value after which at least 16 more bytes may be read
// (a view into the line reader's buffer): short values are copied without
// a call.
inline void append_padded_value(ValueStore& store, std::string_view value);

// The part of append_value that starts new chunks and bases, out of the
// way of the common case.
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
  // The value ends in the current byte chunk, which starts at end_base.
  std::memcpy(store.byte_chunks.back().get() + offset, value.data(), value.size());
  store.byte_count += value.size();
  store.end_chunks.back().ends[slot] = static_cast<uint32_t>(store.byte_count - store.end_base);
  ++store.value_count;
}

inline void append_padded_value(ValueStore& store, std::string_view value) {
  constexpr size_t kBlock = 16;
  uint64_t offset = store.byte_count & (ValueStore::kByteChunkSize - 1);
  uint64_t slot = store.value_count & (ValueStore::kEndChunkSize - 1);
  if (offset == 0 || slot == 0 || value.size() > kBlock ||
      ValueStore::kByteChunkSize - offset < kBlock) {
    append_value(store, value);
    return;
  }
  // A fixed-size copy is a single load and store; the bytes copied beyond
  // the value are overwritten by the next one, or never read.
  std::memcpy(store.byte_chunks.back().get() + offset, value.data(), kBlock);
  store.byte_count += value.size();
  store.end_chunks.back().ends[slot] = static_cast<uint32_t>(store.byte_count - store.end_base);
  ++store.value_count;
}

#endif  // BRINDLECAST_CONVERT_VALUE_STORE_H_
