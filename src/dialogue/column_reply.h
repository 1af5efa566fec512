// Turning the reply to the column prompt into a column index.
#ifndef BRINDLECAST_DIALOGUE_COLUMN_REPLY_H_
#define BRINDLECAST_DIALOGUE_COLUMN_REPLY_H_

#include <optional>
#include <string_view>

#include "base/column_index.h"

namespace brindlecast {

// The decimal value (0-9) of `c` when Unicode classes it as a decimal digit
// (general category Nd, any script), otherwise -1.
int decimal_digit_value(char32_t c);

// Parses one console line (without its line end). After trimming white space
// the reply must be an optional "+" or "-" and one or more decimal digits of
// any script, with single underscores allowed between digits; leading zeros
// are fine. Returns the zero-based index (the number minus one), or nothing
// when the reply is not such a number, is not UTF-8, or is below 1.
std::optional<ColumnIndex> parse_column_reply(std::string_view reply);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_COLUMN_REPLY_H_
