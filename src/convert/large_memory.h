// Memory for large, long-lived blocks that are filled from their start (the
// chunks of the value store), on the platform's best terms.
#ifndef BRINDLECAST_CONVERT_LARGE_MEMORY_H_
#define BRINDLECAST_CONVERT_LARGE_MEMORY_H_

#include <cstddef>
#include <memory>

namespace brindlecast {

// Allocates `size` bytes, uninitialised, so that pages are only committed as
// they are first written. Where the platform offers it, the block is backed
// by huge pages, so that filling it takes one page fault per 2 MiB instead of
// one per 4 KiB: on large inputs the faults cost more than the work itself.
// Throws std::bad_alloc when memory runs out.
void* allocate_large(size_t size);

// Takes the pages of the `size` bytes at `start` (inside a block from
// allocate_large) at once, for a stretch that is about to be filled whole:
// where the platform would otherwise fault them in one at a time on their
// first writes, and a fault costs more than its share of one call that
// takes them all. Only advice: where it is refused or gains nothing, the
// pages come with their first writes as before. The bytes stay
// uninitialised.
void take_pages(void* start, size_t size);

// Brings in every page of the `size` bytes at `start` (inside a block from
// allocate_large) now: takes them (take_pages) and writes a zero byte to
// each. For a block that nothing else uses yet, made ready on a thread of
// its own while the caller fills another: writing each page first there
// takes the faults, and on a virtual machine the costlier first touch of
// memory that the host lent, off the filling thread.
void commit_pages(void* start, size_t size);

// Frees a block from allocate_large (nullptr is fine).
void free_large(void* block);

struct FreeLarge {
  void operator()(void* block) const { free_large(block); }
};

// An array in a block from allocate_large, freed when it goes.
template <typename T>
using LargeArray = std::unique_ptr<T[], FreeLarge>;

inline void commit_pages(void* start, size_t size) {
  take_pages(start, size);
  // One write a 4 KiB page, the smallest page there is on either platform.
  volatile char* bytes = static_cast<char*>(start);
  for (size_t at = 0; at < size; at += 4096)
    bytes[at] = 0;
}

template <typename T>
LargeArray<T> make_large_array(size_t count) {
  return LargeArray<T>(static_cast<T*>(allocate_large(count * sizeof(T))));
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_LARGE_MEMORY_H_
