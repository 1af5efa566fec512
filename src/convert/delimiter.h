// Choosing the field separator from the first line (what splitting by it
// gives: field_rule.h).
#ifndef BRINDLECAST_CONVERT_DELIMITER_H_
#define BRINDLECAST_CONVERT_DELIMITER_H_

#include <cstdint>
#include <string_view>

namespace brindlecast {

enum class Delimiter {
  kComma,  // ","
  kTab,    // U+0009
  kSpace,  // a single " "
  kRuns,   // none: fields are separated by runs of two or more white spaces
};

// The character that separates fields: ',', '\t' or ' ' (kRuns has none;
// it gives ' ').
inline char separator_char(Delimiter delimiter) {
  return delimiter == Delimiter::kComma ? ',' : delimiter == Delimiter::kTab ? '\t' : ' ';
}

// The separator is chosen from the first line, followed by "\n" when it had
// a line end. The first rule that holds decides: a comma; a tab; a run of
// two or more white-space characters anywhere (the "\n" counts; a run as
// field_rule.h has it); else a single space. The line is seen in parts, so that it is never held
// whole: this is what the choice needs to know of it.
struct FirstLineScan {
  bool comma = false;
  bool tab = false;
  bool run = false;         // a run of white space
  int trailing_spaces = 0;  // white-space characters at the end of the parts so far (at most 2)
};

// Takes the next part of the first line: well-formed UTF-8, whole
// characters (a "\n" in it is white space like any other). Once a comma is seen, the rest is not
// looked at.
void scan_first_line(FirstLineScan& scan, std::string_view part);

// The separator that the rules above give for the parts scanned, followed
// by "\n" when `had_line_end`.
Delimiter chosen_delimiter(const FirstLineScan& scan, bool had_line_end);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_DELIMITER_H_
