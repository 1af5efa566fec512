#include "convert/line_scan.h"

#include <optional>

namespace brindlecast {

[[gnu::noinline]] void warn_short_line(Collector& c) {
  add_short_line_warning(c.warnings, c.report, c.line_number);
}

[[gnu::noinline]] void take_line_by_rules(Collector& c, std::string_view raw) {
  ++c.line_number;
  std::string_view line = detail::quick_trim(raw);
  if (line.empty())
    return;
  std::optional<std::string_view> field = field_at(line, c.delimiter, c.index);
  if (!field) {
    warn_short_line(c);
    return;
  }
  std::string_view value = detail::quick_trim(*field);
  if (!value.empty())
    append_value(c.values, value);
}

}  // namespace brindlecast
