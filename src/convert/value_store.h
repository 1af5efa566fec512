// The extracted values, held compactly: their bytes end to end in large
// chunks, and one byte per value for its length. No allocation per value,
// and growth never copies what is already stored.
#ifndef BRINDLECAST_CONVERT_VALUE_STORE_H_
#define BRINDLECAST_CONVERT_VALUE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/large_memory.h"

struct ValueStore {
  static constexpr int kByteChunkBits = 24;  // 16 MiB of value bytes a chunk
  static constexpr int kEndChunkBits = 21;   // 2 Mi lengths (2 MiB) a chunk
  static constexpr int kGroupBits = 6;       // where every 64 values begin
  static constexpr uint64_t kByteChunkSize = uint64_t{1} << kByteChunkBits;
  static constexpr uint64_t kEndChunkSize = uint64_t{1} << kEndChunkBits;
  static constexpr uint64_t kGroupSize = uint64_t{1} << kGroupBits;
  // The length byte of a value this long or longer; its length is kept
  // apart, in the chunk's long_lengths.
  static constexpr uint8_t kLong = 255;

  // What tells where kEndChunkSize values end (fewer in the last chunk):
  // their lengths, and where each group of kGroupSize values begins among
  // all value bytes, so that any end is the sum of at most kGroupSize
  // lengths.
  struct EndChunk {
    LargeArray<uint8_t> lengths;                // kLong for long values
    std::unique_ptr<uint64_t[]> group_begins;   // kEndChunkSize / kGroupSize
    std::vector<std::pair<uint64_t, uint64_t>> long_lengths;  // (slot, length), by slot
  };

  std::vector<LargeArray<char>> byte_chunks;
  std::vector<EndChunk> end_chunks;
  uint64_t byte_count = 0;   // bytes of all values together
  uint64_t value_count = 0;  // number of values (total_items)
};

// Appends one value at the end.
inline void append_value(ValueStore& store, std::string_view value);

// append_value for a value after which at least 16 more bytes may be read
// (a view into the line reader's buffer): short values are copied without
// a call.
inline void append_padded_value(ValueStore& store, std::string_view value);

// The part of append_value that starts new chunks and keeps the lengths of
// long values, out of the way of the common case.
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

// The common case of both: a value shorter than kLong that fits in the
// current byte chunk and goes into the current chunk of lengths; `copy`
// puts its bytes in place.
template <typename Copy>
inline bool append_short_value(ValueStore& store, std::string_view value, Copy copy) {
  uint64_t offset = store.byte_count & (ValueStore::kByteChunkSize - 1);
  uint64_t slot = store.value_count & (ValueStore::kEndChunkSize - 1);
  if (offset == 0 || slot == 0 || value.size() >= ValueStore::kLong ||
      value.size() > ValueStore::kByteChunkSize - offset)
    return false;
  ValueStore::EndChunk& chunk = store.end_chunks.back();
  if ((slot & (ValueStore::kGroupSize - 1)) == 0)
    chunk.group_begins[slot >> ValueStore::kGroupBits] = store.byte_count;
  copy(store.byte_chunks.back().get() + offset, ValueStore::kByteChunkSize - offset);
  store.byte_count += value.size();
  chunk.lengths[slot] = static_cast<uint8_t>(value.size());
  ++store.value_count;
  return true;
}

inline void append_value(ValueStore& store, std::string_view value) {
  auto copy = [&](char* to, uint64_t) { std::memcpy(to, value.data(), value.size()); };
  if (!append_short_value(store, value, copy))
    append_value_growing(store, value);
}

inline void append_padded_value(ValueStore& store, std::string_view value) {
  constexpr size_t kBlock = 16;
  // A fixed-size copy is a single load and store; the bytes copied beyond
  // the value are overwritten by the next one, or never read.
  auto copy = [&](char* to, uint64_t room) {
    if (value.size() <= kBlock && room >= kBlock)
      std::memcpy(to, value.data(), kBlock);
    else
      std::memcpy(to, value.data(), value.size());
  };
  if (!append_short_value(store, value, copy))
    append_value_growing(store, value);
}

#endif  // BRINDLECAST_CONVERT_VALUE_STORE_H_
