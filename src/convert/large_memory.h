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

// Frees a block from allocate_large (nullptr is fine).
void free_large(void* block);

struct FreeLarge {
  void operator()(void* block) const { free_large(block); }
};

// An array in a block from allocate_large, freed when it goes.
template <typename T>
using LargeArray = std::unique_ptr<T[], FreeLarge>;

template <typename T>
LargeArray<T> make_large_array(size_t count) {
  return LargeArray<T>(static_cast<T*>(allocate_large(count * sizeof(T))));
}

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_LARGE_MEMORY_H_
