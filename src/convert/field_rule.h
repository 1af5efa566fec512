// The field rule: what one line of the input gives in the second pass. It
// is written here and nowhere else; every way a line is taken comes here.
//
//   1. The line is trimmed: the white space (base/text.h) at its start and
//      at its end goes. A line that is then empty is blank: it is skipped,
//      and nothing is said.
//   2. The trimmed line is split into fields: at every occurrence of the
//      separator character (k of them give k + 1 fields; an empty field
//      keeps its place), or, with Delimiter::kRuns, at every run of white
//      space, a stretch of two or more white-space characters, which is
//      dropped (a stretch of one stays inside its field).
//   3. A line with no field at the index asked for has too few fields: it
//      draws the warning and is skipped.
//   4. The field at the index is trimmed. Not empty, it is the line's value;
//      empty, the line is skipped, and nothing is said.
//
// Who applies it: the rules path takes a line held whole (field_of_line);
// the long-line machines (long_line.h) take a line in parts with the pieces
// below that work across the edges of parts (skip_white_space,
// trimmed_end, after_separators, next_separator, next_stretch); the fast
// scanners (line_scan.h) split plain lines with masks and pass the rest on.
// Their one look of their own at a text's ends is the gate is_plain_end (or
// needs_trimming): what does not pass it is trimmed by trimmed(), or its
// line taken by field_of_line. The walk of trimming itself is base/text.h's
// trim, which the column reply shares; what is trimmed, and when, is said
// here.
#ifndef BRINDLECAST_CONVERT_FIELD_RULE_H_
#define BRINDLECAST_CONVERT_FIELD_RULE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "convert/delimiter.h"

namespace brindlecast {

// What a line gives by the rule.
enum class LineVerdict {
  kBlank,         // empty once trimmed: skipped, nothing said
  kTooFewFields,  // no field at the index: the warning
  kEmptyField,    // its field trimmed is empty: skipped, nothing said
  kValue,         // its field trimmed, not empty: the value
};

struct FieldOfLine {
  LineVerdict verdict;
  std::string_view value;  // with kValue: trimmed, not empty
};

// The rule on one line held whole: `raw`, without its line end,
// well-formed UTF-8, split by `delimiter` for the field at `index`
// (0-based). The value is a view into `raw`.
FieldOfLine field_of_line(std::string_view raw, Delimiter delimiter, uint64_t index);

// Step 2 alone: the field at `index` of `line`, untrimmed; nothing when the
// line has `index` fields or fewer. `line` must be trimmed, well-formed
// UTF-8.
std::optional<std::string_view> field_at(std::string_view line, Delimiter delimiter,
                                         uint64_t index);

// ---------------------------------------------------------------------------
// Trimming (steps 1 and 4).

// The gate of the fast scanners: a byte from 0x21 to 0x7F (printable ASCII
// or DEL) is no white-space character and neither begins nor ends one. A
// text whose first and last bytes pass has nothing to trim and is not
// empty; any other goes through trimmed() or field_of_line.
constexpr bool is_plain_end(char b) { return static_cast<signed char>(b) > 0x20; }

// Whether trimming would change `text` (well-formed UTF-8), told from the
// bytes at its ends without decoding: the gate for text not known to be
// ASCII.
constexpr bool needs_trimming(std::string_view text) {
  return starts_with_white_space(text) || ends_with_white_space(text);
}

// `text` trimmed: the gate first, since there is almost never anything to
// trim, then trim().
inline std::string_view trimmed(std::string_view text) {
  return needs_trimming(text) ? trim(text) : text;
}

// For a line in parts. Index of the first character at or after `pos` that
// is not white space, or the size of `text`; with `stop` (a separator that
// is white space itself, a tab or a space) not past the first `stop`
// either, which ends a field however much white space is around it.
size_t skip_white_space(std::string_view text, size_t pos, char stop = 0);

// For a line in parts: where `text` ends once the white space at its end is
// trimmed away (0 when it is all white space).
inline size_t trimmed_end(std::string_view text) { return trim_end(text).size(); }

// ---------------------------------------------------------------------------
// Splitting (step 2).

// Index just after the `*count`-th `sep` at or after `pos` (`pos` when
// `*count` is 0); or, when there are fewer, the size of `text`, with
// `*count` less the number there were. Sees 64 bytes at a time.
size_t after_separators(std::string_view text, size_t pos, char sep, uint64_t* count);

// Index of the first `sep` at or after `pos`, where the field that runs
// there ends; the size of `text` when there is none.
size_t next_separator(std::string_view text, size_t pos, char sep);

// A stretch of white space: consecutive white-space characters, as many as
// there are, from `begin` to `end` (bytes); `characters` counts them. Two
// or more make a run.
struct WhiteSpaceStretch {
  size_t begin;
  size_t end;
  size_t characters;
};

inline bool is_run(size_t characters) { return characters >= 2; }

// The first stretch of white space at or after `pos` in `text`
// (well-formed UTF-8); when there is none, begin and end are the size of
// `text` and characters 0. A stretch that reaches the end of `text` may go
// on in what follows it.
WhiteSpaceStretch next_stretch(std::string_view text, size_t pos);

// The first run at or after `from` in `text`, as next_stretch gives it; as
// there when there is none.
WhiteSpaceStretch next_run(std::string_view text, size_t from);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_FIELD_RULE_H_
