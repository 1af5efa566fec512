#include "convert/value_store.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>

namespace brindlecast {

namespace {

// A chunk of `count` T, its pages all brought in (commit_pages).
template <typename T>
LargeArray<T> ready_chunk(size_t count) {
  LargeArray<T> chunk = make_large_array<T>(count);
  commit_pages(chunk.get(), count * sizeof(T));
  return chunk;
}

// The next chunk of a kind, the `chunks`-th, for a store whose `ready` one
// is made ready on another thread. A store that has filled a chunk of a
// kind is a large one, whose new chunks of that kind will most likely be
// filled too: from its second chunk on, the one after is made ready while
// the one returned fills, so that the scanning thread meets no fresh
// memory. The first is left to its first writes, so that a small input
// takes only the pages it fills; the second is taken at once here
// (take_pages). Where no thread can be started, every chunk comes as the
// second does. A failed allocation throws std::bad_alloc, here or from
// the other thread. On our 2-core VM the benchmark driver on a 1 GiB comma
// file took, after a 2 s pause, 0.71 s against 0.80 s on Linux (the kernel
// zeroing fresh huge pages moved off the scanning thread) and 0.90 s
// against 1.16 s under Wine (its first write to each fresh 4 KiB page is
// slow even after take_pages); back to back on Linux, 0.98 x.
template <typename T>
LargeArray<T> next_chunk(size_t chunks, std::future<LargeArray<T>>& ready, size_t count) {
  LargeArray<T> chunk;
  if (ready.valid()) {
    chunk = ready.get();
  } else {
    chunk = make_large_array<T>(count);
    if (chunks > 0)
      take_pages(chunk.get(), count * sizeof(T));
  }
  if (chunks > 0) {
    try {
      ready = std::async(std::launch::async, ready_chunk<T>, count);
    } catch (const std::system_error&) {
      // No thread to be had: the next chunk comes as this one did.
    }
  }
  return chunk;
}

}  // namespace

void append_value_bytes(ValueStore& store, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    uint64_t offset = store.byte_count_ & (ValueStore::kByteChunkSize - 1);
    if (offset == 0 &&
        (store.byte_count_ >> ValueStore::kByteChunkBits) == store.byte_chunks_.size()) {
      // Uninitialised: the first chunk's pages are only committed as values
      // fill them.
      store.byte_chunks_.push_back(next_chunk(store.byte_chunks_.size(), store.next_byte_chunk_,
                                              ValueStore::kByteChunkSize));
    }
    size_t room = static_cast<size_t>(ValueStore::kByteChunkSize - offset);
    size_t n = std::min(room, left);
    std::memcpy(store.byte_chunks_.back().get() + offset, data, n);
    store.byte_count_ += n;
    data += n;
    left -= n;
  }
  ValueStore::point_at_free_room(store);
}

void end_value(ValueStore& store, uint64_t size) {
  uint64_t slot = store.value_count_ & (ValueStore::kLengthChunkSize - 1);
  if (slot == 0) {
    store.length_chunks_.push_back(
        {next_chunk(store.length_chunks_.size(), store.next_length_chunk_,
                    ValueStore::kLengthChunkSize),
         {}});
  }
  ValueStore::LengthChunk& chunk = store.length_chunks_.back();
  if (size >= ValueStore::kLarge) {
    chunk.lengths[slot] = ValueStore::kLarge;
    chunk.large_lengths.emplace_back(slot, size);
  } else {
    chunk.lengths[slot] = static_cast<uint8_t>(size);
  }
  ++store.value_count_;
  ValueStore::point_at_free_room(store);
}

void ValueStore::append_value_growing(ValueStore& store, std::string_view value) {
  append_value_bytes(store, value);
  end_value(store, value.size());
}

void ValueStore::point_at_free_room(ValueStore& store) {
  uint64_t offset = store.byte_count_ & (ValueStore::kByteChunkSize - 1);
  store.next_byte_ = store.bytes_end_ = nullptr;
  if (offset != 0) {
    char* chunk = store.byte_chunks_.back().get();
    store.next_byte_ = chunk + offset;
    store.bytes_end_ = chunk + ValueStore::kByteChunkSize;
  }
  uint64_t slot = store.value_count_ & (ValueStore::kLengthChunkSize - 1);
  store.next_length_ = store.lengths_end_ = nullptr;
  if (slot != 0) {
    uint8_t* chunk = store.length_chunks_.back().lengths.get();
    store.next_length_ = chunk + slot;
    store.lengths_end_ = chunk + ValueStore::kLengthChunkSize;
  }
}

std::string_view stored_bytes(const ValueStore& store, uint64_t begin, uint64_t end) {
  uint64_t offset = begin & (ValueStore::kByteChunkSize - 1);
  uint64_t n = std::min(end - begin, ValueStore::kByteChunkSize - offset);
  return {store.byte_chunks_[begin >> ValueStore::kByteChunkBits].get() + offset,
          static_cast<size_t>(n)};
}

std::string_view readable_from(const ValueStore& store, uint64_t offset) {
  uint64_t in_chunk = offset & (ValueStore::kByteChunkSize - 1);
  if (in_chunk == 0)
    return {};
  return {store.byte_chunks_[offset >> ValueStore::kByteChunkBits].get() + in_chunk,
          static_cast<size_t>(ValueStore::kByteChunkSize - in_chunk)};
}

}  // namespace brindlecast
