#include "convert/large_memory.h"

#include <new>

namespace brindlecast {

// Windows gives large pages only to accounts with the "Lock pages in memory"
// privilege, which a console tool cannot count on: plain memory it is.
void* allocate_large(size_t size) { return ::operator new(size); }

void free_large(void* block) { ::operator delete(block); }

}  // namespace brindlecast
