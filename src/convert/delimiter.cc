#include "convert/delimiter.h"

#include "base/text.h"
#include "convert/field_rule.h"

namespace brindlecast {

void scan_first_line(FirstLineScan& scan, std::string_view part) {
  if (scan.comma || part.empty())
    return;
  if (part.find(',') != std::string_view::npos) {
    scan.comma = true;
    return;
  }
  if (!scan.tab && part.find('\t') != std::string_view::npos)
    scan.tab = true;
  if (scan.tab || scan.run)
    return;  // only a comma could change the choice now
  // A run across the end of the part before: white space on both sides.
  if (scan.trailing_spaces > 0 && white_space_at(part, 0) > 0) {
    scan.run = true;
    return;
  }
  if (next_run(part, 0).begin < part.size()) {
    scan.run = true;
    return;
  }
  // No run inside: at most one white-space character at the end, or the
  // whole part one white-space character.
  size_t n = white_space_before(part, part.size());
  if (n == 0)
    scan.trailing_spaces = 0;
  else
    scan.trailing_spaces = n == part.size() ? scan.trailing_spaces + 1 : 1;
}

Delimiter chosen_delimiter(const FirstLineScan& scan, bool had_line_end) {
  if (scan.comma)
    return Delimiter::kComma;
  if (scan.tab)
    return Delimiter::kTab;
  // The line end is white space too: after white space it makes a run.
  if (scan.run || (had_line_end && scan.trailing_spaces > 0))
    return Delimiter::kRuns;
  return Delimiter::kSpace;
}

}  // namespace brindlecast
