// The extracted values, held compactly: their bytes end to end in large
// chunks, and one byte per value for its length. No allocation per value,
// and growth never copies what is already stored.
#ifndef BRINDLECAST_CONVERT_VALUE_STORE_H_
#define BRINDLECAST_CONVERT_VALUE_STORE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/large_memory.h"

namespace brindlecast {

struct ValueRoom;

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
    LargeArray<uint8_t> lengths;                               // kLarge for large values
    std::vector<std::pair<uint64_t, uint64_t>> large_lengths;  // (slot, length), by slot
  };

  std::vector<LargeArray<char>> byte_chunks_;
  std::vector<LengthChunk> length_chunks_;
  uint64_t byte_count_ = 0;   // bytes of all values together
  uint64_t value_count_ = 0;  // number of values
  // Where the next value's bytes and its length go in the last chunks, and
  // the ends of those chunks; all null where the next value starts a new
  // chunk. The common case tests and moves these alone, without finding
  // the last chunks through the vectors for every value.
  char* next_byte_ = nullptr;
  char* bytes_end_ = nullptr;
  uint8_t* next_length_ = nullptr;
  uint8_t* lengths_end_ = nullptr;
  // The next chunk of each kind, made ready on a thread of its own while
  // the current one fills, once the store is a large one (value_store.cc).
  // Invalid while none is being made ready. The thread is joined: a future
  // of std::async waits for it when it is let go (taken, dropped with the
  // store, or replaced by a move), so that none outlives the store.
  std::future<LargeArray<char>> next_byte_chunk_;
  std::future<LargeArray<uint8_t>> next_length_chunk_;

  // The common case of append_value and append_padded_value: a value
  // shorter than kLarge whose `room` bytes (its size or more) fit in the
  // current byte chunk and that goes into the current chunk of lengths;
  // `copy` puts its bytes in place. False, with nothing done, for any other
  // value.
  template <typename Copy>
  static bool append_short_value(ValueStore& store, std::string_view value, size_t room, Copy copy);
  // The rest of them: starts new chunks and keeps the lengths of large
  // values, out of the way of the common case.
  static void append_value_growing(ValueStore& store, std::string_view value);
  // Sets the pointers above from the counts, after a value or bytes went in
  // the general way.
  static void point_at_free_room(ValueStore& store);

  friend void append_value(ValueStore& store, std::string_view value);
  friend void append_padded_value(ValueStore& store, std::string_view value);
  friend ValueRoom take_room(ValueStore& store);
  friend void return_room(ValueStore& store, ValueRoom room);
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

// append_value for a value after which at least 32 more bytes may be read
// (a view into the line reader's buffer): short values are copied without
// a call.
inline void append_padded_value(ValueStore& store, std::string_view value);

// The store's free room in its last chunks, taken out for a scanning loop
// so that the loop keeps these in registers: the store's own pointers live
// in memory, where every copy of a value's bytes (which may alias anything)
// makes the compiler read them again. Between take_room and return_room,
// nothing else may append to the store.
struct ValueRoom {
  static constexpr size_t kCopy = 32;  // bytes copied for every value
  char* next_byte;
  uint8_t* next_length;
  // Where the room ends for lengths (and, at kCopy bytes a value, for
  // bytes): three pointers, not a count and a capacity beside them, so
  // that the scanning loops hold one register fewer (the comma scanner
  // then keeps its own state out of memory: 1.5 instructions fewer a line).
  uint8_t* lengths_end;
};

// Takes the room out of `store` (none when its next value starts a chunk).
// Inline, as return_room is, so that the room's fields stay in registers.
inline ValueRoom take_room(ValueStore& store);

// Puts back what `room` holds now: the values appended to it are then the
// store's.
inline void return_room(ValueStore& store, ValueRoom room);

// Appends `value`, after which at least ValueRoom::kCopy more bytes may be
// read, to `room` when it is at most ValueRoom::kCopy bytes long and the
// room holds it; false, with nothing done, otherwise. About a dozen
// instructions: two tests, a copy of a fixed size, a length, two pointers
// moved on. `copy(to, from)` copies the ValueRoom::kCopy bytes: a scanner
// gives its instruction set's registers (the compiler's own copy of 32
// bytes, tuned for any x86-64 processor, is two loads and two stores of 16
// bytes where AVX has one of each).
template <typename Copy>
inline bool append_to_room(ValueRoom& room, std::string_view value, Copy copy) {
  if (value.size() > ValueRoom::kCopy || room.next_length == room.lengths_end)
    return false;
  copy(room.next_byte, value.data());
  room.next_byte += value.size();
  *room.next_length++ = static_cast<uint8_t>(value.size());
  return true;
}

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
inline bool ValueStore::append_short_value(ValueStore& store, std::string_view value, size_t room,
                                           Copy copy) {
  if (value.size() >= ValueStore::kLarge ||
      static_cast<size_t>(store.bytes_end_ - store.next_byte_) < room ||
      store.next_length_ == store.lengths_end_)
    return false;
  copy(store.next_byte_);
  store.next_byte_ += value.size();
  *store.next_length_++ = static_cast<uint8_t>(value.size());
  store.byte_count_ += value.size();
  ++store.value_count_;
  return true;
}

inline void append_value(ValueStore& store, std::string_view value) {
  // An empty value (only tests store one) may meet a store that has no
  // bytes yet: memcpy may not be given its null pointer even for nothing.
  auto copy = [&](char* to) {
    if (!value.empty())
      std::memcpy(to, value.data(), value.size());
  };
  if (!ValueStore::append_short_value(store, value, value.size(), copy))
    ValueStore::append_value_growing(store, value);
}

inline void append_padded_value(ValueStore& store, std::string_view value) {
  constexpr size_t kBlock = 32;
  // A fixed-size copy is a single load and store (two without AVX); the
  // bytes copied beyond the value are overwritten by the next one, or never
  // read.
  if (value.size() <= kBlock) {
    auto copy = [&](char* to) { std::memcpy(to, value.data(), kBlock); };
    if (ValueStore::append_short_value(store, value, kBlock, copy))
      return;
  } else {
    auto copy = [&](char* to) { std::memcpy(to, value.data(), value.size()); };
    if (ValueStore::append_short_value(store, value, value.size(), copy))
      return;
  }
  ValueStore::append_value_growing(store, value);
}

inline ValueRoom take_room(ValueStore& store) {
  ValueRoom room{store.next_byte_, store.next_length_, store.next_length_};
  if (store.next_byte_ != nullptr && store.next_length_ != nullptr) {
    // Each value takes at most kCopy bytes, and the last copy needs kCopy.
    room.lengths_end += std::min<uint64_t>(
        static_cast<uint64_t>(store.lengths_end_ - store.next_length_),
        static_cast<uint64_t>(store.bytes_end_ - store.next_byte_) / ValueRoom::kCopy);
  }
  return room;
}

inline void return_room(ValueStore& store, ValueRoom room) {
  store.byte_count_ += static_cast<uint64_t>(room.next_byte - store.next_byte_);
  store.value_count_ += static_cast<uint64_t>(room.next_length - store.next_length_);
  store.next_byte_ = room.next_byte;
  store.next_length_ = room.next_length;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_VALUE_STORE_H_
