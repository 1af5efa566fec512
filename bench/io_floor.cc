// The reading, fresh memory and writing that a conversion cannot avoid,
// without any of its work: what bounds its time from below on a machine.
//
//   io_floor INPUT MEMORY_MIB OUTPUT_MIB OUTPUT
//
// Reads INPUT to its end in 1 MiB blocks (as the conversion does), fills
// MEMORY_MIB of fresh memory along the way (allocated and advised like the
// value store's chunks: the second chunk's pages are taken at once, and
// from then on each next chunk's pages are brought in on another thread
// while the one before fills), then writes OUTPUT_MIB to OUTPUT through a
// 1 MiB buffer.
// bench/run.sh gives it the memory and output sizes of the conversion of
// the same file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <memory>

#include "convert/file_io.h"
#include "convert/large_memory.h"
#include "convert/value_store.h"

using namespace brindlecast;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s INPUT MEMORY_MIB OUTPUT_MIB OUTPUT\n", argv[0]);
    return 2;
  }
  size_t memory = std::strtoull(argv[2], nullptr, 10) << 20;
  size_t output = std::strtoull(argv[3], nullptr, 10) << 20;
  try {
    constexpr size_t kBlock = size_t{1} << 20;
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    LargeArray<char> values = make_large_array<char>(memory > 0 ? memory : 1);
    // Fill the memory as the values come: a little after every block read.
    // As in the store, when the filling reaches a chunk after the first,
    // that one's pages are taken (the second) or waited for (the others),
    // and the next chunk's are brought in on another thread.
    constexpr size_t kChunk = ValueStore::kByteChunkSize;
    size_t filled = 0, step = memory / 1024 + 1, taken = kChunk;
    std::future<void> next;  // the pages of the chunk at `taken`, coming
    auto fill = [&](size_t n) {
      for (; taken < filled + n; taken += kChunk) {
        if (next.valid())
          next.get();
        else
          take_pages(values.get() + taken, std::min(kChunk, memory - taken));
        if (taken + kChunk < memory)
          next = std::async(std::launch::async, commit_pages, values.get() + taken + kChunk,
                            std::min(kChunk, memory - taken - kChunk));
      }
      std::memset(values.get() + filled, 1, n);
      filled += n;
    };
    InputFile input(argv[1]);
    while (input.read(buffer.get(), kBlock) > 0)
      fill(filled + step <= memory ? step : memory - filled);
    input.close();
    fill(memory - filled);

    // Written and put in place as the conversion's CSV is.
    Folder folder(argv[4]);
    OutputFile out(folder, argv[4]);
    std::memset(buffer.get(), 'x', kBlock);
    for (size_t written = 0; written < output; written += kBlock)
      out.write(buffer.get(), output - written < kBlock ? output - written : kBlock);
    place_over(out, argv[4]);
    return memory > 0 && values[memory / 2] != 1;  // keeps the filling from being left out
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
