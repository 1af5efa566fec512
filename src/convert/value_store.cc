#include "convert/value_store.h"

#include <algorithm>
#include <cstring>

void append_value_growing(ValueStore& store, std::string_view value) {
  uint64_t begin = store.byte_count;
  const char* data = value.data();
  size_t left = value.size();
  while (left > 0) {
    uint64_t offset = store.byte_count & (ValueStore::kByteChunkSize - 1);
    if (offset == 0 && (store.byte_count >> ValueStore::kByteChunkBits) ==
                           store.byte_chunks.size()) {
      // Uninitialised: its pages are only committed as values fill them.
      store.byte_chunks.push_back(make_large_array<char>(ValueStore::kByteChunkSize));
    }
    size_t room = static_cast<size_t>(ValueStore::kByteChunkSize - offset);
    size_t n = std::min(room, left);
    std::memcpy(store.byte_chunks.back().get() + offset, data, n);
    store.byte_count += n;
    data += n;
    left -= n;
  }
  uint64_t slot = store.value_count & (ValueStore::kEndChunkSize - 1);
  if (slot == 0) {
    store.end_chunks.push_back(
        {make_large_array<uint8_t>(ValueStore::kEndChunkSize),
         std::make_unique<uint64_t[]>(ValueStore::kEndChunkSize / ValueStore::kGroupSize),
         {}});
  }
  ValueStore::EndChunk& chunk = store.end_chunks.back();
  if ((slot & (ValueStore::kGroupSize - 1)) == 0)
    chunk.group_begins[slot >> ValueStore::kGroupBits] = begin;
  if (value.size() >= ValueStore::kLong) {
    chunk.lengths[slot] = ValueStore::kLong;
    chunk.long_lengths.emplace_back(slot, value.size());
  } else {
    chunk.lengths[slot] = static_cast<uint8_t>(value.size());
  }
  ++store.value_count;
}

uint64_t value_end(const ValueStore& store, uint64_t i) {
  const ValueStore::EndChunk& chunk = store.end_chunks[i >> ValueStore::kEndChunkBits];
  uint64_t slot = i & (ValueStore::kEndChunkSize - 1);
  uint64_t first = slot & ~(ValueStore::kGroupSize - 1);
  uint64_t end = chunk.group_begins[first >> ValueStore::kGroupBits];
  for (uint64_t j = first; j <= slot; ++j) {
    uint8_t length = chunk.lengths[j];
    if (length != ValueStore::kLong) {
      end += length;
    } else {
      auto at = std::lower_bound(chunk.long_lengths.begin(), chunk.long_lengths.end(),
                                 std::make_pair(j, uint64_t{0}));
      end += at->second;
    }
  }
  return end;
}

uint64_t value_begin(const ValueStore& store, uint64_t i) {
  return i == 0 ? 0 : value_end(store, i - 1);
}

std::string_view stored_bytes(const ValueStore& store, uint64_t begin, uint64_t end) {
  uint64_t offset = begin & (ValueStore::kByteChunkSize - 1);
  uint64_t n = std::min(end - begin, ValueStore::kByteChunkSize - offset);
  return {store.byte_chunks[begin >> ValueStore::kByteChunkBits].get() + offset,
          static_cast<size_t>(n)};
}

std::string value_at(const ValueStore& store, uint64_t i) {
  std::string out;
  uint64_t begin = value_begin(store, i), end = value_end(store, i);
  while (begin < end) {
    std::string_view piece = stored_bytes(store, begin, end);
    out.append(piece);
    begin += piece.size();
  }
  return out;
}
