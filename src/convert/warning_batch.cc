#include "convert/warning_batch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/decimal.h"
#include "base/line_end.h"
#include "base/messages.h"

namespace brindlecast {

namespace {

constexpr std::string_view kBefore = messages::kShortLineBefore;
constexpr std::string_view kAfter = messages::kShortLineAfter;

// Both texts padded to a fixed size, so that each goes in with one
// fixed-size copy; the bytes beyond them are overwritten by what follows.
constexpr size_t kBeforeBlock = 16;
constexpr size_t kAfterBlock = 48;
static_assert(kBefore.size() <= kBeforeBlock && kAfter.size() + kLineEnd.size() <= kAfterBlock);
constexpr auto kBeforeText = [] {
  std::array<char, kBeforeBlock> block{};
  std::copy(kBefore.begin(), kBefore.end(), block.begin());
  return block;
}();
constexpr auto kAfterText = [] {
  std::array<char, kAfterBlock> block{};
  char* p = std::copy(kAfter.begin(), kAfter.end(), block.begin());
  std::copy(kLineEnd.begin(), kLineEnd.end(), p);
  return block;
}();
// The digits go in with a copy of this size (at most 20 of them).
constexpr size_t kDigitBlock = 24;
static_assert(kBefore.size() + kDigitBlock <= WarningBatch::kRoom &&
              kBefore.size() + 20 + kAfterBlock <= WarningBatch::kRoom);

// Brings the batch's line number to `n`: by adding the difference to the
// last digits when `n` is a little larger (a run of short lines warns line
// after line), else by writing it anew.
void set_number(WarningBatch& batch, uint64_t n) {
  char* const end = batch.number + WarningBatch::kNumberEnd;
  uint64_t difference = n - batch.number_value;
  if (batch.number_length > 0 && n > batch.number_value && difference < 10) {
    char* const first = end - batch.number_length;
    char* digit = end - 1;
    unsigned value = static_cast<unsigned>(*digit - '0') + static_cast<unsigned>(difference);
    while (value >= 10) {  // carries one to the digit before, which may be new
      *digit = static_cast<char>('0' + value - 10);
      --digit;
      value = (digit >= first ? static_cast<unsigned>(*digit - '0') : 0) + 1;
    }
    *digit = static_cast<char>('0' + value);
    if (digit < first)
      ++batch.number_length;
  } else {
    char text[20 + 8];
    size_t length = static_cast<size_t>(write_decimal(text, n) - text);
    std::memcpy(end - length, text, length);
    batch.number_length = length;
  }
  batch.number_value = n;
}

}  // namespace

void add_short_line_warning(WarningBatch& batch, const Report& report, uint64_t line_number) {
  if (!batch.text)
    batch.text.reset(new char[WarningBatch::kSize + WarningBatch::kRoom]);
  if (batch.size >= WarningBatch::kSize)
    flush_warnings(batch, report);
  set_number(batch, line_number);
  char* p = batch.text.get() + batch.size;
  std::memcpy(p, kBeforeText.data(), kBeforeBlock);
  p += kBefore.size();
  std::memcpy(p, batch.number + WarningBatch::kNumberEnd - batch.number_length, kDigitBlock);
  p += batch.number_length;
  std::memcpy(p, kAfterText.data(), kAfterBlock);
  p += kAfter.size() + kLineEnd.size();
  batch.size = static_cast<size_t>(p - batch.text.get());
}

void flush_warnings(WarningBatch& batch, const Report& report) {
  if (batch.size == 0)
    return;
  size_t size = batch.size;
  batch.size = 0;  // dropped even when the report fails, as a stream drops it
  report(Happening{Happening::Kind::kWarnings, std::string_view(batch.text.get(), size)});
}

}  // namespace brindlecast
