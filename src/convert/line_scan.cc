/*
 * The scanners' out-of-line slow paths: one line taken whole by the field rule, and the warning
 * for a line with too few fields.
 */
#include "convert/line_scan.h"

#include "convert/field_rule.h"

namespace brindlecast {

[[gnu::noinline]] void warn_short_line(Collector& c) {
  add_short_line_warning(c.warnings, c.report, c.line_number);
}

[[gnu::noinline]] void take_line_by_rules(Collector& c, std::string_view raw) {
  // Counted first, so that a warning names this very line.
  ++c.line_number;
  FieldOfLine field = field_of_line(raw, c.delimiter, c.index);
  if (field.verdict == LineVerdict::kTooFewFields)
    warn_short_line(c);
  else if (field.verdict == LineVerdict::kValue)
    append_value(c.values, field.value);
}

}  // namespace brindlecast
