#include "convert/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace brindlecast {

namespace {

// The size of a transparent huge page on x86-64 (and the usual one
// elsewhere). Blocks start on such a boundary so that whole huge pages fit.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void* allocate_large(size_t size) {
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, size) != 0)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only advice: where the system has no huge page to give, or does not
  // offer them, the block works the same with small pages.
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

// Nothing to gain: with huge pages a fault takes 2 MiB, and where the system
// gives none the faults of a block's first writes are what it would cost.
void take_pages(void*, size_t) {}

void free_large(void* block) { std::free(block); }

}  // namespace brindlecast
