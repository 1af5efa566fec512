// The texts the program shows a person, in one place: the lines of the
// console cycle, the step names and words of the progress line, the dialog's label,
// the words that descriptions of failed files are made of, and the report
// of what ended the program with its kinds and steps, the names of UTF-8
// problems, and the failures of the console, the signals, the toolkit and
// start-up. The code
// that meets a case takes its text from here and fills in the numbers and
// paths; the wording itself (pictographs and spelling included) is kept,
// and changed, only here.
#ifndef BRINDLECAST_BASE_MESSAGES_H_
#define BRINDLECAST_BASE_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace brindlecast {

namespace messages {

// The console cycle, in the order a person meets it. A "\n" inside a text
// is a further line break (print_message writes the platform's line end).
inline constexpr std::string_view kBanner =
    "🔍 Brindlecast 250723.dist\n~ AI-generated code using Wrenhelm ~";
inline constexpr std::string_view kColumnPrompt =
    "Enter the column number to extract (e.g. 1 for first column): ";
inline constexpr std::string_view kInvalidColumn = "⚠️ Invalid column number.";
inline constexpr std::string_view kNoFileSelected = "⚠️ No file selected.";
// Before the cause, when the input cannot be opened or its separator found.
inline constexpr std::string_view kReadFailed = "❌ Failed to read file: ";
// Before the cause, when the column cannot be read to its end.
inline constexpr std::string_view kReadingFailed = "❌ Error reading input file: ";
inline constexpr std::string_view kNoValidData = "⚠️ No valid data found in selected column.";
// A line without the column: kShortLineBefore, its number, kShortLineAfter.
inline constexpr std::string_view kShortLineBefore = "⚠️ Line ";
inline constexpr std::string_view kShortLineAfter = " has fewer columns than expected. Skipped.";
// Before the cause, when the CSV cannot be written or put in place.
inline constexpr std::string_view kWriteFailed = "❌ Failed to write CSV file: ";
// Before the CSV's path, once it is in place.
inline constexpr std::string_view kOutputFile = "📁 Output FIle: ";
// The CSV's size, after its path, with an empty line after it; a `warning`
// given goes on a line of its own between the two.
inline std::string csv_size(uint64_t rows, uint64_t columns, std::string_view warning = {}) {
  return "📊 " + std::to_string(rows) + "rows × " + std::to_string(columns) + "columns\n" +
         (warning.empty() ? "" : std::string(warning) + "\n");
}
// That warning, where the CSV's folder was moved out of the system's reach
// or removed once the CSV was in it: the path shown is the one chosen.
inline constexpr std::string_view kFolderGoneMeanwhile =
    "⚠️ The CSV's folder was moved or removed meanwhile: the file is no longer at this path.";
inline constexpr std::string_view kReadyForAnother = "🔁 Ready for another file...\n";

// Before a column was read, when standard input ends.
inline constexpr const char* kInputEnded = "standard input ended before a column number was read";

// The steps the progress line names, in the order they come.
inline constexpr const char* kChoosingTheSeparator = "Choosing the separator";
inline constexpr const char* kReadingTheColumn = "Reading the column";
inline constexpr const char* kWritingTheCsv = "Writing the CSV";

// The rest of the progress line's words, as in
// "<step>: 45% (4.5 of 10.0 GB), about 1 min 20 s left": the amounts done
// and in all are joined by kProgressOf, the time left is put between
// kProgressAboutBefore and kProgressLeftAfter.
inline constexpr const char* kProgressOf = " of ";
inline constexpr const char* kProgressAboutBefore = ", about ";
inline constexpr const char* kProgressLeftAfter = " left";
// Its units of bytes, each a thousand of the next, and of time ("45 s",
// "1 min 20 s", "2 h 05 min").
inline constexpr const char* kGigabytes = "GB";
inline constexpr const char* kMegabytes = "MB";
inline constexpr const char* kKilobytes = "kB";
inline constexpr const char* kBytes = "B";
inline constexpr const char* kHours = "h";
inline constexpr const char* kMinutes = "min";
inline constexpr const char* kSeconds = "s";

// The CSV's names beside the input: its name without the last extension,
// kColumnInName and the column's number, then kCsvEnd; kFallbackEnd
// instead where anything exists at that name.
inline constexpr const char* kColumnInName = "_Col";
inline constexpr const char* kCsvEnd = ".csv";
inline constexpr const char* kFallbackEnd = "-New.csv";

// The open-file dialog's one file type.
inline constexpr const char* kFileTypeLabel = "ASCII Files";

// A failure with a file is described as "<verb> <path>: <why>", the verb
// one of these.
inline constexpr const char* kCannotOpen = "cannot open";
inline constexpr const char* kCannotRead = "cannot read";
inline constexpr const char* kCannotCreate = "cannot create";
inline constexpr const char* kCannotWrite = "cannot write";
inline constexpr const char* kCannotClose = "cannot close";
inline constexpr const char* kCannotTellWhere = "cannot tell where";
inline std::string file_failure(std::string_view verb, std::string_view path,
                                std::string_view why) {
  return std::string(verb) + " " + std::string(path) + ": " + std::string(why);
}

// Why a file is refused, or what went wrong with it (the <why>).
inline constexpr const char* kIsALink = "it is a link, which is not followed";
inline constexpr const char* kIsALinkToTheInput =
    "it is a link to the input file, which would be overwritten";
inline constexpr const char* kIsTheInput = "it is the input file, which would be overwritten";
// A folder, and a file that its permissions (on Windows its read-only
// attribute) keep from being written, where the CSV would replace it:
// worded as the POSIX systems' own descriptions of EISDIR and EACCES, on
// every platform alike.
inline constexpr const char* kIsAFolder = "Is a directory";
inline constexpr const char* kMayNotBeWritten = "Permission denied";
inline constexpr const char* kFolderMoved = "its folder was moved or replaced while it was written";
inline constexpr const char* kNotEnoughMemory = "not enough memory";
inline constexpr const char* kHiddenNamesTaken =
    "every hidden name tried for the unfinished file was taken";
// What a special file is, in words.
inline constexpr const char* kAPipe = "a pipe (FIFO)";
inline constexpr const char* kACharacterDevice = "a character device";
inline constexpr const char* kABlockDevice = "a block device";
inline constexpr const char* kASocket = "a socket";
inline constexpr const char* kASpecialFile = "a special file";
inline constexpr const char* kAFolder = "a folder";
// What a Windows handle that is no disk file is, in words: the system tells
// only these three kinds apart.
inline constexpr const char* kAWindowsPipe = "a pipe";
inline constexpr const char* kACharacterDeviceOrConsole = "a character device or a console";
inline constexpr const char* kADevice = "a device";
// The file that is wanted, in not_a_file(): the Linux and the Windows name.
inline constexpr const char* kRegularFile = "regular file";
inline constexpr const char* kDiskFile = "disk file";
// Another program holds the file (a sharing or lock violation); the
// system's text follows.
inline constexpr const char* kHeldByAnotherProgram =
    "another program has the file open; close it there and choose the file again";
// What is not a plain file on disk (`kind`, in words, as "a socket"):
// "not a <file> but <kind>", with ", which cannot be read twice" for an input.
inline std::string not_a_file(std::string_view file, std::string_view kind, bool input) {
  return "not a " + std::string(file) + " but " + std::string(kind) +
         (input ? ", which cannot be read twice" : "");
}
// After a failure, the hidden file that could not be removed and why.
inline std::string left_behind(std::string_view hidden_path, std::string_view why) {
  return "the unfinished " + std::string(hidden_path) +
         " could not be removed: " + std::string(why);
}
// After a failed replacement, the file that was to be replaced, left at the
// backup name because it could not be moved back, and why.
inline std::string replaced_file_kept_as(std::string_view backup_path, std::string_view why) {
  return "the file it was to replace is kept as " + std::string(backup_path) +
         ", as it could not be moved back: " + std::string(why);
}
// The column's values outgrew memory.
inline std::string values_outgrew_memory(std::string_view column_number,
                                         std::string_view input_path) {
  return "not enough memory to hold the values of column " + std::string(column_number) + " of " +
         std::string(input_path);
}

// The encodings whose byte-order mark a file may start with.
inline constexpr const char* kUtf32LittleEndian = "UTF-32 (little-endian)";
inline constexpr const char* kUtf32BigEndian = "UTF-32 (big-endian)";
inline constexpr const char* kUtf16LittleEndian = "UTF-16 (little-endian)";
inline constexpr const char* kUtf16BigEndian = "UTF-16 (big-endian)";

// What is wrong with input that is not UTF-8.
inline constexpr std::string_view kSaveAsUtf8 = "save it as UTF-8 and choose it again";
// A file that starts with the byte-order mark of `encoding`, as
// "UTF-16 (little-endian)".
inline std::string foreign_encoding(std::string_view encoding) {
  return "the file starts with a " + std::string(encoding) + " byte-order mark: it is not UTF-8; " +
         std::string(kSaveAsUtf8);
}
// An ill-formed sequence: where it is, its first byte (as "0xE9") and what
// is wrong with it.
inline std::string invalid_utf8(uint64_t line, uint64_t offset_in_line, uint64_t offset_in_file,
                                std::string_view byte, std::string_view what) {
  return "invalid UTF-8 in line " + std::to_string(line) + " at byte offset " +
         std::to_string(offset_in_line) + " of the line, " + std::to_string(offset_in_file) +
         " of the file (byte " + std::string(byte) + "): " + std::string(what);
}
// What is wrong with an ill-formed sequence (the `what` of invalid_utf8()).
// Each is an array of its own: a description that depends on the problem
// tells them apart by address.
inline constexpr char kUnexpectedContinuation[] = "unexpected continuation byte";
inline constexpr char kOverlongEncoding[] = "overlong encoding";
inline constexpr char kCannotStartSequence[] = "byte that cannot start a sequence";
inline constexpr char kEncodedSurrogate[] = "encoded surrogate";
inline constexpr char kAboveUnicodeRange[] = "value above U+10FFFF";
// A lead byte followed, before its sequence is complete, by a byte that
// does not continue it.
inline constexpr char kCutShortByOtherByte[] =
    "sequence cut short by a byte that does not continue it";
// A sequence that the end of the data cuts short.
inline constexpr char kCutShortAtEnd[] = "sequence cut short at end of file";
// Added to invalid_utf8() when the bytes look like an older encoding.
inline constexpr std::string_view kLooksLegacy =
    "; the file is not UTF-8 but looks like a legacy 8-bit encoding (such as "
    "Windows-1252 or Latin-1): ";

// The console failing, before the system's description.
inline constexpr const char* kCannotWaitForInput = "cannot wait for standard input";
inline constexpr const char* kCannotReadInput = "cannot read standard input";
inline constexpr const char* kCannotWriteOutput = "cannot write to standard output";
inline constexpr const char* kCannotWaitForOutput = "cannot wait for standard output";

// Setting up the handling of Ctrl+C and the signals, before the system's
// description.
inline constexpr const char* kCannotHandleSignal = "cannot handle a signal";
inline constexpr const char* kCannotCreateInterruptPipe = "cannot create interrupt pipe";
inline constexpr const char* kCannotSetUpInterruptPipe = "cannot set up interrupt pipe";
inline constexpr const char* kCannotHandleCtrlC = "cannot handle Ctrl+C";
inline constexpr const char* kCannotIgnoreSigpipe = "cannot ignore SIGPIPE";
inline constexpr const char* kCannotIgnoreSigxfsz = "cannot ignore SIGXFSZ";
inline constexpr const char* kCannotCreateInterruptEvent = "cannot create the interrupt event";
inline constexpr const char* kCannotInstallCtrlCHandler = "cannot install the Ctrl+C handler";
// A Windows error code the system has no text for.
inline std::string windows_error(unsigned long code) {
  return "Windows error " + std::to_string(code);
}

// Start-up: finding the executable and setting the toolkit's variables,
// before the system's description.
inline constexpr const char* kCannotResolveExecutable = "cannot resolve the executable's path";
inline constexpr const char* kCannotGetExecutable = "cannot get the executable's path";
inline std::string cannot_set(std::string_view variable) {
  return "cannot set " + std::string(variable);
}

// The toolkit failing, before its own words.
inline constexpr const char* kCannotStartTcl = "cannot start Tcl";
inline constexpr const char* kCannotStartTk = "cannot start Tk";
inline constexpr const char* kCannotHideMainWindow = "cannot hide the main window";
inline constexpr const char* kOpenFileDialogFailed = "the open-file dialog failed";
// The X server lost while the dialog is open: its `display` name (none:
// empty) and why, the system's words or kDisplayServerClosedIt.
inline std::string lost_display(std::string_view display, std::string_view why) {
  return "lost the connection to the display" +
         (display.empty() ? std::string() : " \"" + std::string(display) + "\"") + ": " +
         std::string(why);
}
inline constexpr std::string_view kDisplayServerClosedIt = "the display server closed it";

// What ended the program, in the report of an interrupt.
inline constexpr const char* kByCtrlC = "interrupted by the user (Ctrl+C)";
inline constexpr const char* kByCtrlBreak = "interrupted by the user (Ctrl+Break)";
inline constexpr const char* kBySigterm = "terminated by a request to end (SIGTERM)";
inline constexpr const char* kBySighup = "the terminal hung up (SIGHUP)";
inline constexpr const char* kConsoleClosed = "the console window was closed";
inline constexpr const char* kLoggingOff = "the user is logging off";
inline constexpr const char* kShuttingDown = "the system is shutting down";

// The report of a failure that ended the program, on standard error.
inline constexpr std::string_view kStoppedByFailure =
    "brindlecast: stopped by an unhandled failure";
// Its kinds of failure.
inline constexpr const char* kUnknownFailure = "unknown failure";
inline constexpr const char* kInterruptFailure = "interrupt";
inline constexpr const char* kEndOfInputFailure = "end of input";
inline constexpr const char* kToolkitFailure = "toolkit failure";
inline constexpr const char* kSystemError = "system error";
inline constexpr const char* kOutOfMemory = "out of memory";
inline constexpr const char* kOtherFailure = "failure";
inline constexpr const char* kNoDescription = "(no description)";
// Its lines after the first: the kind, the description, and where in the
// cycle it arose, the steps from the outermost in, as
// "  where: <step> > <step> > <step>".
inline std::string report_kind(std::string_view kind) {
  return "  kind: " + std::string(kind) + "\n";
}
inline std::string report_description(std::string_view description) {
  return "  description: " + std::string(description) + "\n";
}
inline constexpr std::string_view kReportWhere = "  where:";
inline constexpr std::string_view kReportFirstStep = " ";
inline constexpr std::string_view kReportNextStep = " > ";
// The steps it names.
inline constexpr const char* kInProcessFile = "process_file";
inline constexpr const char* kInStartingTheToolkit = "starting the toolkit";
inline std::string in_cycle(unsigned long cycle) { return "cycle " + std::to_string(cycle); }
inline constexpr const char* kInPrintingTheBanner = "printing the banner";
inline constexpr const char* kInReadingTheColumnNumber = "reading the column number";
inline constexpr const char* kInPrintingTheInvalidColumn = "printing the invalid-column message";
inline constexpr const char* kInChoosingTheInputFile = "choosing the input file";
inline constexpr const char* kInOpeningTheInputsFolder = "opening the input's folder";
inline constexpr const char* kInCheckingTheOutputsName = "checking the output's name";
inline constexpr const char* kInExtractingTheColumn = "extracting the column";
inline constexpr const char* kInWritingTheCsvFile = "writing the CSV file";
// The description of the toolkit giving up, before its own words.
inline constexpr std::string_view kToolkitPanicked = "the toolkit gave up: ";
inline constexpr std::string_view kToolkitVariablesNotSet =
    "brindlecast: cannot set the toolkit's library variables: ";

}  // namespace messages

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_MESSAGES_H_
