#include "dialogue/file_steps.h"

#include <exception>
#include <new>
#include <string_view>

#include "base/message.h"
#include "base/messages.h"
#include "convert/csv_output.h"

namespace brindlecast {

namespace {

// Prints the failure message `kind` with the cause of the failure being
// handled. Memory refused where no step put it in words (a path's own
// string, say) is told in words too, not by the library's name for it.
void print_failure(std::ostream& out, std::string_view kind, const std::exception& e) {
  const char* cause =
      dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? messages::kNotEnoughMemory : e.what();
  print_message(out, std::string(kind) + shown_on(out, cause));
}

}  // namespace

Report report_on(std::ostream& out, Progress& progress) {
  // Two references: held within the std::function itself, not allocated.
  return [&out, &progress](const Happening& happening) {
    switch (happening.kind) {
      case Happening::Kind::kWarnings:
        out.write(happening.text.data(), static_cast<std::streamsize>(happening.text.size()));
        break;
      case Happening::Kind::kStepStarted:
        progress = start_progress(out, happening.step, happening.total);
        *happening.follow = progress.on;
        break;
      case Happening::Kind::kBytesDone:
        note_progress(&progress, happening.done);
        break;
      case Happening::Kind::kStepEnded:
        end_progress(progress);
        break;
    }
  };
}

std::optional<Folder> open_input_folder(const std::string& input_path, std::ostream& out) {
  try {
    return std::optional<Folder>(std::in_place, input_path);
  } catch (const std::exception& e) {
    print_failure(out, messages::kReadFailed, e);
    return std::nullopt;
  }
}

bool output_names_fit(const Folder& folder, const std::string& input_path,
                      const ColumnIndex& column, std::ostream& out) {
  try {
    check_output_names(folder, input_path, column);
  } catch (const std::exception& e) {
    print_failure(out, messages::kWriteFailed, e);
    return false;
  }
  return true;
}

std::optional<ValueStore> extract_column(const Folder& folder, const std::string& input_path,
                                         const ColumnIndex& column, std::ostream& out,
                                         FileIdentity* read_from, size_t long_line) {
  Progress progress;
  Report report = report_on(out, progress);
  // One opening for both passes: the second reads the very file that the
  // first one chose the separator for, even if its path now names another.
  std::optional<InputFile> file;
  Delimiter delimiter;
  try {
    delimiter = read_first_pass(folder, input_path, file, report, long_line);
  } catch (const std::exception& e) {
    print_failure(out, messages::kReadFailed, e);
    return std::nullopt;
  }
  ValueStore values;
  try {
    values = read_second_pass(*file, delimiter, column, input_path, report, long_line);
  } catch (const std::exception& e) {
    print_failure(out, messages::kReadingFailed, e);
    return std::nullopt;
  }
  if (read_from != nullptr)
    *read_from = file->identity;
  if (value_count(values) == 0) {
    print_message(out, messages::kNoValidData);
    return std::nullopt;
  }
  return values;
}

std::optional<ValueStore> extract_column(const std::string& input_path, const ColumnIndex& column,
                                         std::ostream& out, FileIdentity* read_from,
                                         size_t long_line) {
  std::optional<Folder> folder = open_input_folder(input_path, out);
  if (!folder)
    return std::nullopt;
  return extract_column(*folder, input_path, column, out, read_from, long_line);
}

void write_csv_output(const Folder& folder, const std::string& input_path,
                      const ColumnIndex& column, const FoldedRows& rows, std::ostream& out,
                      const FileIdentity* input) {
  try {
    Progress progress;
    WrittenCsv written =
        write_csv_output(folder, input_path, column, rows, report_on(out, progress), input);
    // The CSV is in place; a report that cannot be printed is still a
    // failure of this step.
    print_message(out, std::string(messages::kOutputFile) + shown_on(out, written.path));
    print_message(out, messages::csv_size(written.rows, written.columns,
                                          written.folder_gone ? messages::kFolderGoneMeanwhile
                                                              : std::string_view()));
    out.flush();
  } catch (const std::exception& e) {
    print_failure(out, messages::kWriteFailed, e);
    return;
  }
  print_message(out, messages::kReadyForAnother);
}

void write_csv_output(const std::string& input_path, const ColumnIndex& column,
                      const FoldedRows& rows, std::ostream& out, const FileIdentity* input) {
  std::optional<Folder> folder;
  try {
    folder.emplace(input_path);
  } catch (const std::exception& e) {
    print_failure(out, messages::kWriteFailed, e);
    return;
  }
  write_csv_output(*folder, input_path, column, rows, out, input);
}

}  // namespace brindlecast
