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

// The values' bytes lie end to end in chunks of kByteChunkSize bytes (a
// value may run on into the next chunk); their lengths, one byte each, in
// chunks of kLengthChunkSize (a large value, of kLarge bytes or more, has kLarge
// there, and its length kept apart). Only the functions below see inside.
class ValueStore {
 public:
  static constexpr int kByteChunkBits = 24;    // 16 MiB of value bytes a chunk
  static constexpr int kLengthChunkBits = 21;  // 2 Mi lengths (2 MiB) a chunk
  static constexpr uint64_t kByteChunkSize = uint64_t{1} << kByteChunkBits;
  static constexpr uint64_t kLengthChunkSize = uint64_t{1} << kLengthChunkBits;
  static constexpr uint8_t kLarge = 255;

 private:
  struct LengthChunk {
    LargeArray<uint8_t> lengths;                              // kLarge for large values
    std::vector<std::pair<uint64_t, uint64_t>> large_lengths;  // (slot, length), by slot
  };

  std::vector<LargeArray<char>> byte_chunks_;
  std::vector<LengthChunk> length_chunks_;
  uint64_t byte_count_ = 0;   // bytes of all values together
  uint64_t value_count_ = 0;  // number of values

  // The common case of append_value and append_padded_value: a value
  // shorter than kLarge that fits in the current byte chunk and goes into
  // the current chunk of lengths; `copy` puts its bytes in place. False,
  // with nothing done, for any other value.
  template <typename Copy>
  static bool append_short_value(ValueStore& store, std::string_view value, Copy copy);
  // The rest of them: starts new chunks and keeps the lengths of large
  // values, out of the way of the common case.
  static void append_value_growing(ValueStore& store, std::string_view value);

  friend void append_value(ValueStore& store, std::string_view value);
  friend void append_padded_value(ValueStore& store, std::string_view value);
  friend void append_value_bytes(ValueStore& store, std::string_view bytes);
  friend void end_value(ValueStore& store, uint64_t size);
  friend uint64_t value_count(const ValueStore& store);
  friend uint64_t byte_count(const ValueStore& store);
  template <typename Take>
  friend void for_each_value_size(const ValueStore& store, uint64_t count, Take take);
  template <typename TakeRun, typename TakeLarge>
  friend void for_each_size_run(const ValueStore& store, uint64_t count, TakeRun take_short_run,
                                TakeLarge take_large);
  friend std::string_view stored_bytes(const ValueStore& store, uint64_t begin, uint64_t end);
  friend std::string_view readable_from(const ValueStore& store, uint64_t offset);
};

// Appends one value at the end.
inline void append_value(ValueStore& store, std::string_view value);

// append_value for a value after which at least 16 more bytes may be read
// (a view into the line reader's buffer): short values are copied without
// a call.
inline void append_padded_value(ValueStore& store, std::string_view value);

// A value that arrives in parts (from a line too long to hold whole):
// append_value_bytes appends its bytes as they come, and end_value then adds
// the value, `size` bytes in all, those appended since the value before.
void append_value_bytes(ValueStore& store, std::string_view bytes);
void end_value(ValueStore& store, uint64_t size);

// The number of values, and of their bytes together.
inline uint64_t value_count(const ValueStore& store) { return store.value_count_; }
inline uint64_t byte_count(const ValueStore& store) { return store.byte_count_; }

// The sizes of the first `count` values, in order and in bulk: calls
// take_short_run(sizes, n) for each run of n >= 1 values shorter than kLarge,
// whose sizes are the bytes sizes[0..n), and take_large(size) for each other
// value. No run crosses a chunk of lengths; each value's bytes follow those
// of the one before.
template <typename TakeRun, typename TakeLarge>
inline void for_each_size_run(const ValueStore& store, uint64_t count, TakeRun take_short_run,
                              TakeLarge take_large) {
  for (uint64_t first = 0; first < count; first += ValueStore::kLengthChunkSize) {
    const ValueStore::LengthChunk& chunk =
        store.length_chunks_[first >> ValueStore::kLengthChunkBits];
    uint64_t n = count - first;
    if (n > ValueStore::kLengthChunkSize)
      n = ValueStore::kLengthChunkSize;
    const uint8_t* lengths = chunk.lengths.get();
    uint64_t j = 0;  // the first value not taken yet
    for (const auto& [slot, size] : chunk.large_lengths) {
      if (slot >= n)
        break;
      if (slot > j)
        take_short_run(lengths + j, slot - j);
      take_large(size);
      j = slot + 1;
    }
    if (n > j)
      take_short_run(lengths + j, n - j);
  }
}

// Calls take(size) with the size of each of the first `count` values, in
// order; each value's bytes follow those of the one before.
template <typename Take>
inline void for_each_value_size(const ValueStore& store, uint64_t count, Take take) {
  for_each_size_run(
      store, count,
      [&](const uint8_t* sizes, uint64_t n) {
        for (uint64_t j = 0; j < n; ++j)
          take(uint64_t{sizes[j]});
      },
      take);
}

// The longest contiguous run of stored bytes starting at byte offset `begin`
// and ending at most at `end` (a value may span two chunks).
std::string_view stored_bytes(const ValueStore& store, uint64_t begin, uint64_t end);

// The bytes from byte offset `offset` to the end of its chunk, the room not
// yet filled included: all of them may be read. Empty when `offset` is at
// the start of a chunk.
std::string_view readable_from(const ValueStore& store, uint64_t offset);

template <typename Copy>
inline bool ValueStore::append_short_value(ValueStore& store, std::string_view value, Copy copy) {
  uint64_t offset = store.byte_count_ & (ValueStore::kByteChunkSize - 1);
  uint64_t slot = store.value_count_ & (ValueStore::kLengthChunkSize - 1);
  if (offset == 0 || slot == 0 || value.size() >= ValueStore::kLarge ||
      value.size() > ValueStore::kByteChunkSize - offset)
    return false;
  copy(store.byte_chunks_.back().get() + offset, ValueStore::kByteChunkSize - offset);
  store.byte_count_ += value.size();
  store.length_chunks_.back().lengths[slot] = static_cast<uint8_t>(value.size());
  ++store.value_count_;
  return true;
}

inline void append_value(ValueStore& store, std::string_view value) {
  auto copy = [&](char* to, uint64_t) { std::memcpy(to, value.data(), value.size()); };
  if (!ValueStore::append_short_value(store, value, copy))
    ValueStore::append_value_growing(store, value);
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
  if (!ValueStore::append_short_value(store, value, copy))
    ValueStore::append_value_growing(store, value);
}

#endif  // BRINDLECAST_CONVERT_VALUE_STORE_H_
