#include "convert/large_memory.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace brindlecast {

namespace {

// The stretch locked at a time: locked pages count against the working set's
// minimum on Windows and against the locked-memory limit under Wine (8 MiB
// for a user on Debian).
constexpr size_t kPiece = size_t{2} << 20;

// Raises the working set's minimum so that a piece can be locked: Windows
// lets a process lock no more than its minimum less a few pages (200 KiB by
// default). Once a process; false where refused.
bool can_lock_pieces() {
  static const bool can = [] {
    HANDLE self = GetCurrentProcess();
    SIZE_T minimum = 0, maximum = 0;
    if (!GetProcessWorkingSetSize(self, &minimum, &maximum))
      return false;
    SIZE_T wanted = minimum + 2 * kPiece;
    return SetProcessWorkingSetSize(self, wanted, std::max(maximum, wanted)) != 0;
  }();
  return can;
}

}  // namespace

// Windows gives large pages only to accounts with the "Lock pages in memory"
// privilege, which a console tool cannot count on: plain memory it is, in
// 4 KiB pages (take_pages makes up for it where a block is filled whole).
void* allocate_large(size_t size) { return ::operator new(size); }

// Locking a range makes the system bring in all of its pages within the one
// call; unlocked at once, they stay where they are, in the working set,
// until they are written. On our VM under Wine (where locking is mlock()),
// 245 MiB taken this way in pieces of 2 MiB and then written cost 0.49 to
// 0.55 s, against 0.81 to 1.11 s faulted in page by page (system time 0.10
// to 0.14 s against 0.47 to 0.57 s).
void take_pages(void* start, size_t size) {
  if (!can_lock_pieces())
    return;
  char* p = static_cast<char*>(start);
  char* end = p + size;
  while (p < end) {
    size_t n = std::min(kPiece, static_cast<size_t>(end - p));
    if (!VirtualLock(p, n))
      return;  // a limit reached: the rest comes page by page
    VirtualUnlock(p, n);
    p += n;
  }
}

void free_large(void* block) { ::operator delete(block); }

}  // namespace brindlecast
