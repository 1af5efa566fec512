#include "dialogue/process_file.h"

#include <exception>
#include <optional>
#include <string>

#include "base/interrupt.h"
#include "base/message.h"
#include "base/messages.h"
#include "convert/fold_rows.h"
#include "dialogue/column_reply.h"
#include "dialogue/file_steps.h"

namespace brindlecast {

namespace {

// Runs `step`, wrapping any failure that leaves it in a FailureContext.
template <typename Step>
auto in_context(const char* where, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    std::throw_with_nested(FailureContext{where});
  }
}

std::string read_reply(std::istream& in, std::ostream& out) {
  out << messages::kColumnPrompt;
  out.flush();
  std::string reply;
  if (!std::getline(in, reply)) {
    check_interrupt();
    throw EndOfInput(messages::kInputEnded);
  }
  check_interrupt();
  return reply;
}

}  // namespace

void run_cycle(std::istream& in, std::ostream& out, const ChooseFile& choose_input_file) {
  check_interrupt();  // Ctrl+C during start-up or the last step: no new banner
  in_context(messages::kInPrintingTheBanner, [&] { print_message(out, messages::kBanner); });
  std::string col_input =
      in_context(messages::kInReadingTheColumnNumber, [&] { return read_reply(in, out); });
  std::optional<ColumnIndex> col_index = parse_column_reply(col_input);
  if (!col_index) {
    in_context(messages::kInPrintingTheInvalidColumn,
               [&] { print_message(out, messages::kInvalidColumn); });
    return;
  }

  std::string input_path = in_context(messages::kInChoosingTheInputFile, [&] {
    std::string path = choose_input_file();
    if (path.empty())
      print_message(out, messages::kNoFileSelected);
    return path;
  });
  if (input_path.empty())
    return;

  // The input's folder, held for the rest of the cycle: the input is read
  // from it and the CSV goes into it, wherever its path leads meanwhile.
  std::optional<Folder> folder = in_context(messages::kInOpeningTheInputsFolder,
                                            [&] { return open_input_folder(input_path, out); });
  if (!folder)
    return;
  // A name too long for the folder's file system is told before the input
  // is read for nothing.
  bool fits = in_context(messages::kInCheckingTheOutputsName,
                         [&] { return output_names_fit(*folder, input_path, *col_index, out); });
  if (!fits)
    return;
  FileIdentity read_from;  // never to be written
  std::optional<ValueStore> values = in_context(messages::kInExtractingTheColumn, [&] {
    return extract_column(*folder, input_path, *col_index, out, &read_from);
  });
  if (!values)
    return;
  check_interrupt();
  FoldedRows output_data = fold_rows(*values);
  in_context(messages::kInWritingTheCsvFile, [&] {
    write_csv_output(*folder, input_path, *col_index, output_data, out, &read_from);
  });
}

void process_file(std::istream& in, std::ostream& out, const StartToolkit& start_toolkit) {
  in_context(messages::kInProcessFile, [&] {
    ChooseFile choose_input_file = in_context(messages::kInStartingTheToolkit, start_toolkit);
    for (unsigned long cycle = 1;; ++cycle) {
      std::string where = messages::in_cycle(cycle);
      in_context(where.c_str(), [&] { run_cycle(in, out, choose_input_file); });
    }
  });
  std::terminate();  // not reached: the cycle only ends by a failure
}

}  // namespace brindlecast
