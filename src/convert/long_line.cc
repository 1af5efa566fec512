#include "convert/long_line.h"

#include <algorithm>
#include <cstddef>

#include "convert/field_rule.h"

namespace brindlecast {

namespace {

using SeparatorStage = LongLine::SeparatorStage;
using RunsStage = LongLine::RunsStage;

// Appends `bytes` to the value, after the white space held back before them.
void append(LongLine& line, std::string_view bytes, ValueStore& values) {
  if (!line.held.empty()) {
    append_value_bytes(values, line.held);
    line.value_size += line.held.size();
    line.held.clear();
  }
  append_value_bytes(values, bytes);
  line.value_size += bytes.size();
}

// Adds the value appended so far; what white space is held back after it
// is trimmed away.
void close_value(LongLine& line, ValueStore& values) {
  line.held.clear();
  if (line.value_size > 0)
    end_value(values, line.value_size);
  line.value_size = 0;
}

// The field's bytes from `pos` to the separator that ends it or to the end
// of the part. White space at the end of what has come is held back: it is
// the value's only if more of the value follows.
void take_field_bytes(LongLine& line, std::string_view part, size_t pos, char sep,
                      ValueStore& values) {
  size_t end = next_separator(part, pos, sep);
  std::string_view bytes = part.substr(pos, end - pos);
  size_t text_end = trimmed_end(bytes);
  if (text_end > 0) {
    append(line, bytes.substr(0, text_end), values);
    line.held.assign(bytes.substr(text_end));
  } else {
    line.held.append(bytes);
  }
  if (end < part.size()) {  // the separator that ends the field
    close_value(line, values);
    line.separator_stage = SeparatorStage::kDone;
  }
}

// Splitting by a character: the line trimmed, then split at every `sep`.
void take_part_split_at(LongLine& line, std::string_view part, char sep, ValueStore& values) {
  size_t pos = 0;
  while (pos < part.size()) {
    switch (line.separator_stage) {
      case SeparatorStage::kLineStart:
        pos = skip_white_space(part, pos);
        if (pos < part.size())
          line.separator_stage =
              line.index == 0 ? SeparatorStage::kFieldStart : SeparatorStage::kBeforeField;
        break;
      case SeparatorStage::kBeforeField: {
        uint64_t left = line.index - line.passed;
        pos = after_separators(part, pos, sep, &left);
        line.passed = line.index - left;
        if (left == 0)
          line.separator_stage = SeparatorStage::kFieldStart;
        break;
      }
      case SeparatorStage::kFieldStart:
        pos = skip_white_space(part, pos, sep);
        if (pos == part.size())
          break;
        if (part[pos] != sep) {
          line.separator_stage = SeparatorStage::kInField;
        } else if (line.delimiter == Delimiter::kComma) {
          line.separator_stage = SeparatorStage::kDone;  // an empty field
        } else {
          // White space up to the next separator: the field is there only
          // if text follows, or the line, trimmed, ends before it.
          line.separator_stage = SeparatorStage::kFindText;
        }
        break;
      case SeparatorStage::kInField:
        take_field_bytes(line, part, pos, sep, values);
        return;
      case SeparatorStage::kFindText:
        pos = skip_white_space(part, pos);
        if (pos < part.size())
          line.separator_stage = SeparatorStage::kDone;
        break;
      case SeparatorStage::kDone:
        return;
    }
  }
}

// Counts the characters of `stretch` to those just passed, which a stretch
// at the start of a part goes on from (up to 2: a run is that long).
void add_spaces(LongLine& line, const WhiteSpaceStretch& stretch) {
  line.spaces =
      static_cast<int>(std::min<size_t>(2, static_cast<size_t>(line.spaces) + stretch.characters));
}

// Splitting at runs of white space: the line trimmed, then split at every
// run of two or more white-space characters.
void take_part_split_at_runs(LongLine& line, std::string_view part, ValueStore& values) {
  size_t pos = 0;
  while (pos < part.size()) {
    switch (line.runs_stage) {
      case RunsStage::kLineStart:
        pos = skip_white_space(part, pos);
        if (pos < part.size())
          line.runs_stage = line.index == 0 ? RunsStage::kInField : RunsStage::kBeforeField;
        break;
      case RunsStage::kBeforeField: {
        WhiteSpaceStretch stretch = next_stretch(part, pos);
        if (stretch.begin > pos) {  // text, after `spaces` white-space characters
          if (is_run(line.spaces) && ++line.passed == line.index) {
            line.spaces = 0;
            line.runs_stage = RunsStage::kInField;
            break;  // the field starts at `pos`
          }
          line.spaces = 0;
        }
        add_spaces(line, stretch);
        pos = stretch.end;
        break;
      }
      case RunsStage::kInField: {
        WhiteSpaceStretch stretch = next_stretch(part, pos);
        if (stretch.begin > pos) {
          append(line, part.substr(pos, stretch.begin - pos), values);
          line.spaces = 0;
        }
        add_spaces(line, stretch);
        if (is_run(line.spaces)) {  // the field ends before it
          close_value(line, values);
          line.runs_stage = RunsStage::kDone;
          return;
        }
        if (stretch.characters != 0)  // one: the value's only if text follows
          line.held.assign(part.substr(stretch.begin, stretch.end - stretch.begin));
        pos = stretch.end;
        break;
      }
      case RunsStage::kDone:
        return;
    }
  }
}

}  // namespace

LongLine start_long_line(Delimiter delimiter, uint64_t index) {
  LongLine line;
  line.delimiter = delimiter;
  line.index = index;
  return line;
}

void take_long_line_part(LongLine& line, std::string_view part, ValueStore& values) {
  if (line.delimiter == Delimiter::kRuns)
    take_part_split_at_runs(line, part, values);
  else
    take_part_split_at(line, part, separator_char(line.delimiter), values);
}

bool end_long_line(LongLine& line, ValueStore& values) {
  if (line.delimiter == Delimiter::kRuns) {
    switch (line.runs_stage) {
      case RunsStage::kLineStart:  // blank
      case RunsStage::kDone:
        return false;
      case RunsStage::kBeforeField:
        return true;
      case RunsStage::kInField:
        close_value(line, values);
        line.runs_stage = RunsStage::kDone;
        return false;
    }
    return false;
  }
  switch (line.separator_stage) {
    case SeparatorStage::kLineStart:  // blank
    case SeparatorStage::kDone:
      return false;
    case SeparatorStage::kBeforeField:
    case SeparatorStage::kFindText:
      return true;
    case SeparatorStage::kFieldStart:
      // A comma opened the field, which is empty; a tab or space before
      // nothing but white space is trimmed away with it.
      return line.delimiter != Delimiter::kComma;
    case SeparatorStage::kInField:
      close_value(line, values);
      line.separator_stage = SeparatorStage::kDone;
      return false;
  }
  return false;
}

}  // namespace brindlecast
