#include "convert/large_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>
#endif

namespace brindlecast {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Stretches that do not start or end on a page, a piece, or the block's
// bounds, and the empty one: after their pages are taken, the whole block
// holds what is written to it.
TEST(LargeMemory, TakenPagesHoldWhatIsWritten) {
  const size_t size = 9 * kMiB + 123;
  LargeArray<char> block = make_large_array<char>(size);
  struct Stretch {
    size_t start, size;
  };
  for (Stretch s : {Stretch{0, 0}, Stretch{1000, 5 * kMiB + 17}, Stretch{2 * kMiB, size - 2 * kMiB},
                    Stretch{0, size}})
    take_pages(block.get() + s.start, s.size);
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + 1);
  std::memcpy(block.get(), bytes.data(), size);
  EXPECT_EQ(std::memcmp(block.get(), bytes.data(), size), 0);
}

#ifdef _WIN32
// Which of the 4 KiB pages from `start` are in the working set.
std::vector<bool> resident_pages(const char* start, size_t pages) {
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> info(pages);
  for (size_t i = 0; i < pages; ++i)
    info[i].VirtualAddress = const_cast<char*>(start) + i * 4096;
  EXPECT_TRUE(QueryWorkingSetEx(GetCurrentProcess(), info.data(),
                                static_cast<DWORD>(info.size() * sizeof(info[0]))));
  std::vector<bool> resident(pages);
  for (size_t i = 0; i < pages; ++i)
    resident[i] = info[i].VirtualAttributes.Valid;
  return resident;
}

// What the taking is for: every page of the stretch is in memory before it
// is written, and a page well after it (past the next 2 MiB boundary, which
// a huge page of a host that gives them might take along) is not.
TEST(LargeMemory, TakenPagesAreInMemoryBeforeTheirFirstWrite) {
  const size_t size = 12 * kMiB;
  LargeArray<char> block = make_large_array<char>(size);
  auto round_up = [](const char* p, uintptr_t to) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + to - 1) & ~(to - 1));
  };
  char* start = round_up(block.get(), 4096);  // whatever the allocator's header
  const size_t taken = 5 * kMiB / 4096;       // more than two pieces
  take_pages(start, taken * 4096);
  std::vector<bool> resident = resident_pages(start, taken);
  for (size_t i = 0; i < taken; ++i)
    ASSERT_TRUE(resident[i]) << "page " << i;
  char* beyond = round_up(start + taken * 4096, 2 * kMiB);
  ASSERT_LT(beyond, block.get() + size);
  EXPECT_FALSE(resident_pages(beyond, 1)[0]);
}
#endif

}  // namespace
}  // namespace brindlecast
