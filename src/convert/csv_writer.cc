#include "convert/csv_writer.h"

#include <cstring>
#include <memory>

#include "base/byte_masks.h"
#include "base/interrupt.h"

namespace brindlecast {

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
// A value is copied kCopy bytes at a time: the bytes copied beyond it are
// overwritten by what follows it, or never written out.
constexpr size_t kCopy = 32;
// The store's bytes are tested for characters to quote kBlock at a time.
constexpr size_t kBlock = 64;
// How far beyond a value the store is tested when the value is.
constexpr size_t kLookAhead = 4 * kBlock;
// Values shorter than ValueStore::kLarge are written in batches of at most
// kBatch, and the buffer is tested for room once a batch.
constexpr uint64_t kBatch = 256;
// Room after the buffer for a batch begun just short of its end: each value
// with a record end, and what the last copy writes beyond it.
constexpr size_t kBufferSlack = kBatch * (ValueStore::kLarge + 1) + kCopy;

bool is_special(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// The output buffer: filled in place, written to the file when full.
struct Output {
  OutputFile& file;
  std::unique_ptr<char[]> buffer;
  char* at;              // where the next byte goes
  uint64_t flushes = 0;  // times the buffer was written, for the progress told

  explicit Output(OutputFile& f)
      : file(f), buffer(new char[kBufferSize + kBufferSlack]), at(buffer.get()) {}

  bool full() const { return at >= buffer.get() + kBufferSize; }
  void flush() {
    check_interrupt();
    file.write(buffer.get(), static_cast<size_t>(at - buffer.get()));
    at = buffer.get();
    ++flushes;
  }
  void put(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t room = static_cast<size_t>(buffer.get() + kBufferSize - at);
      size_t n = bytes.size() < room ? bytes.size() : room;
      std::memcpy(at, bytes.data(), n);
      at += n;
      bytes.remove_prefix(n);
      if (full())
        flush();
    }
  }
  // Puts `piece`, doubling every double quote in it.
  void put_escaped(std::string_view piece) {
    size_t start = 0;
    for (size_t q; (q = piece.find('"', start)) != std::string_view::npos; start = q + 1) {
      put(piece.substr(start, q + 1 - start));
      put("\"");
    }
    put(piece.substr(start));
  }
};

// Writes the value at [begin, end) of the store's bytes as one field, the
// general way: it may lie across two chunks and may need quotes. Kept out
// of line, so that the common case keeps its values in registers.
[[gnu::noinline]] void put_field(Output& out, const ValueStore& store, uint64_t begin,
                                 uint64_t end) {
  bool quote = false;
  for (uint64_t at = begin; at < end && !quote;) {
    std::string_view piece = stored_bytes(store, at, end);
    quote = needs_quotes(piece);
    at += piece.size();
  }
  if (!quote) {
    for (uint64_t at = begin; at < end;) {
      std::string_view piece = stored_bytes(store, at, end);
      out.put(piece);
      at += piece.size();
    }
    return;
  }
  // Straight into the buffer: a field gathered in a string of its own cost
  // a memory allocation or more each, some 820 instructions a quoted value
  // where this takes 580 (valgrind, the benchmark's 16 MiB UTF-8 file, one
  // value in 64 quoted: 1.4 M of its 80 M instructions).
  out.put("\"");
  for (uint64_t at = begin; at < end;) {
    std::string_view piece = stored_bytes(store, at, end);
    out.put_escaped(piece);
    at += piece.size();
  }
  out.put("\"");
}

}  // namespace

bool needs_quotes(std::string_view value) {
  for (char c : value)
    if (is_special(c))
      return true;
  return false;
}

namespace {

// Where the writer reads the store's bytes, and how far on from there they
// are known to hold nothing to quote: so that a value there takes no test
// of its own, only a copy. The store is tested a block at a time, in blocks
// aligned to the start of its chunk, only as far as values reach; not in
// the last kBlock + kCopy bytes of a chunk, so that a copy never reads
// beyond it. A value that runs on past the clean bytes (it needs quotes,
// or lies too near its chunk's end, or across it) goes the general way.
struct Source {
  const char* at;         // the next value's first byte
  const char* clean_end;  // [at, clean_end) holds no comma, quote, CR or LF
  const char* block;      // the next block to test
  const char* block_end;  // blocks from here on are not tested
  const char* base;       // `at` is at store offset origin + (at - base)
  uint64_t origin;
};

// Stands in for the store's bytes where none may be read: empty values
// copy from here.
constexpr char kNoBytes[kCopy] = {};

// The characters to quote among the kBlock bytes at `block`, as a mask.
template <typename V>
uint64_t quotable_in_block(const char* block) {
  return V::template Bytes<kBlock>::load(block).template equal_by_nibble<',', '"', '\r', '\n'>();
}

// Takes the characters to quote in `source.block` (those before source.at
// left out) into the clean bytes: up to the first of them, where testing
// stops; or the whole block, and testing goes on with the next one.
inline void take_block(Source& source, uint64_t quotable) {
  if (quotable != 0) {
    source.clean_end = source.block + first_bit(quotable);
    source.block_end = source.block;
  } else {
    source.clean_end = source.block + kBlock;
    source.block += kBlock;
  }
}

// Sets `source` to read on from byte offset `offset` of `store`.
template <typename V>
void start_source(Source& source, const ValueStore& store, uint64_t offset) {
  std::string_view readable = readable_from(store, offset);
  source.origin = offset;
  if (readable.size() < kBlock + kCopy) {  // at the start of a chunk, or near its end
    source.at = source.clean_end = source.block = source.block_end = source.base = kNoBytes;
    return;
  }
  source.at = source.base = readable.data();
  source.block_end = readable.data() + readable.size() - (kBlock + kCopy) + 1;
  size_t skip = offset & (kBlock - 1);  // chunks are whole blocks
  source.block = source.at - skip;
  take_block(source, quotable_in_block<V>(source.block) >> skip << skip);
}

// Tests blocks on until the `size` bytes from source.at are known clean
// (true), or not (false: one of them must be quoted, or they reach where
// blocks are not tested). It tests a few blocks ahead of need, so that the
// values after this one seldom come back here.
template <typename V>
bool extend_clean(Source& source, uint64_t size) {
  while (source.block < source.block_end) {
    if (source.block_end - source.block > static_cast<ptrdiff_t>(3 * kBlock)) {
      // Four blocks at a time: taken whole when all are clean, as they most
      // often are; else up to the first character to quote.
      uint64_t quotable[4];
      for (size_t i = 0; i < 4; ++i)
        quotable[i] = quotable_in_block<V>(source.block + i * kBlock);
      if ((quotable[0] | quotable[1] | quotable[2] | quotable[3]) == 0) {
        source.block += 4 * kBlock;
        source.clean_end = source.block;
      } else {
        size_t i = 0;
        while (quotable[i] == 0)
          ++i;
        source.block += i * kBlock;
        take_block(source, quotable[i]);
      }
    } else {
      take_block(source, quotable_in_block<V>(source.block));
    }
    if (size + kLookAhead <= static_cast<uint64_t>(source.clean_end - source.at))
      return true;
  }
  return size <= static_cast<uint64_t>(source.clean_end - source.at);
}

// Where the writing of the rows stands. The buffer is written out only
// before a value, so that the separator after the last one is still in it
// when the rows end.
struct RowWriter {
  const ValueStore& store;
  Output out;
  const char* limit;  // the buffer is full from here on
  uint64_t items_per_row;
  uint64_t left_in_row;  // values still to come in the current record
  Source source;
  const StepUnderWay* step;
};

// Tells the step's report how many bytes of the values are written.
inline void report_written(const RowWriter& w) {
  report_bytes_done(w.step, w.source.origin + static_cast<uint64_t>(w.source.at - w.source.base));
}

inline void flush_if_full(RowWriter& w) {
  if (w.out.at >= w.limit) {
    w.out.flush();
    report_written(w);
  }
}

// Writes the value of `size` bytes at source.at the general way, and what
// follows it.
template <typename V>
void put_next(RowWriter& w, uint64_t size) {
  flush_if_full(w);
  Source& source = w.source;
  uint64_t begin = source.origin + static_cast<uint64_t>(source.at - source.base);
  uint64_t flushes = w.out.flushes;
  put_field(w.out, w.store, begin, begin + size);
  start_source<V>(source, w.store, begin + size);
  if (w.out.flushes != flushes)  // a long value filled the buffer on its way
    report_written(w);
  if (--w.left_in_row == 0) {  // every record ends in CR LF
    w.out.at[0] = '\r';
    w.out.at[1] = '\n';
    w.out.at += 2;
    w.left_in_row = w.items_per_row;
  } else {
    *w.out.at++ = ',';
  }
}

// Writes the values of sizes [sizes, batch_end) from source.at on. With
// kShort, all of them are at most kCopy bytes long; with kClean too, all
// their bytes are known clean, and a value takes no test at all (then they
// are a whole batch).
template <typename V, bool kShort, bool kClean>
void put_batch(RowWriter& w, const uint8_t* sizes, const uint8_t* batch_end) {
  static_assert(kShort || !kClean);
  using Copy = typename V::template Bytes<kCopy>;
  const uint64_t items_per_row = w.items_per_row;
  while (true) {
    // The state of the loop in locals, so that it stays in registers; the
    // loop makes no call.
    char* at = w.out.at;
    const char* from = w.source.at;
    uint64_t clean = static_cast<uint64_t>(w.source.clean_end - from);  // bytes
    uint64_t left = w.left_in_row;
    // Copies a value known clean, and what follows it.
    auto put_clean = [&](uint64_t size) {
      Copy::load(from).store(at);
      if (!kShort && size > kCopy) [[unlikely]] {
        for (uint64_t done = kCopy; done < size; done += kCopy) {
          uint64_t part = done + kCopy <= size ? done : size - kCopy;
          Copy::load(from + part).store(at + part);
        }
      }
      from += size;
      at[size] = ',';
      at += size + 1;
      if (--left == 0) {  // a record's last value: CR LF instead
        at[-1] = '\r';
        *at++ = '\n';
        left = items_per_row;
      }
    };
    if constexpr (kClean) {
      static_assert(kBatch % 4 == 0);
      for (; sizes != batch_end; sizes += 4) {  // four at a time: fewer loop tests
        put_clean(sizes[0]);
        put_clean(sizes[1]);
        put_clean(sizes[2]);
        put_clean(sizes[3]);
      }
    } else {
      for (; sizes != batch_end; ++sizes) {
        uint64_t size = *sizes;
        if (size > clean) [[unlikely]] {
          w.source.at = from;
          if (!extend_clean<V>(w.source, size))
            break;
          clean = static_cast<uint64_t>(w.source.clean_end - from);
        }
        put_clean(size);
        clean -= size;
      }
    }
    w.out.at = at;
    w.source.at = from;
    w.left_in_row = left;
    if (sizes == batch_end)
      break;
    put_next<V>(w, *sizes++);
  }
}

// Writes a run of `n` values shorter than ValueStore::kLarge, whose sizes
// are sizes[0..n), in batches of at most kBatch.
template <typename V>
void put_size_run(RowWriter& w, const uint8_t* sizes, uint64_t n) {
  using SizeBlock = typename V::template Bytes<kBlock>;
  while (n > 0) {
    uint64_t batch = n < kBatch ? n : kBatch;
    flush_if_full(w);
    // A whole batch whose values are all at most kCopy bytes (as good as
    // always) takes a loop without the test for larger ones; if its bytes
    // are all clean too (most often), one without any test. A part of a
    // batch takes the loop that tests each value.
    bool whole_and_short = batch == kBatch;
    uint64_t bytes = 0;
    for (uint64_t k = 0; whole_and_short && k < kBatch; k += kBlock) {
      auto block = SizeBlock::load(reinterpret_cast<const char*>(sizes + k));
      whole_and_short = block.in_range(kCopy + 1, 0xFF) == 0;
      bytes += block.sum();
    }
    if (!whole_and_short)
      put_batch<V, false, false>(w, sizes, sizes + batch);
    else if (bytes <= static_cast<uint64_t>(w.source.clean_end - w.source.at) ||
             extend_clean<V>(w.source, bytes))
      put_batch<V, true, true>(w, sizes, sizes + batch);
    else
      put_batch<V, true, false>(w, sizes, sizes + batch);
    sizes += batch;
    n -= batch;
  }
}

// write_rows() with the vector instruction set V.
template <typename V>
void write_rows_with(OutputFile& file, const FoldedRows& rows, const StepUnderWay* step) {
  RowWriter w{*rows.values,       Output(file), nullptr, rows.items_per_row,
              rows.items_per_row, {},           step};
  w.limit = w.out.buffer.get() + kBufferSize;
  start_source<V>(w.source, w.store, 0);
  for_each_size_run(
      w.store, rows.total_items,
      [&](const uint8_t* sizes, uint64_t n) { put_size_run<V>(w, sizes, n); },
      [&](uint64_t size) { put_next<V>(w, size); });
  if (w.left_in_row != w.items_per_row) {  // the last record is short: it ends in CR LF too
    w.out.at[-1] = '\r';
    *w.out.at++ = '\n';
  }
  w.out.flush();
}

}  // namespace

void write_rows(OutputFile& file, const FoldedRows& rows, Kernel kernel, const StepUnderWay* step) {
  with_kernel(kernel, [&]<typename V>() { write_rows_with<V>(file, rows, step); });
}

}  // namespace brindlecast
