"""The program's texts, as the tests expect them: one place for every prompt,
message, warning, status line, refusal and report that a test looks for, so
that a changed wording is changed here once. The end-to-end harness, the
fault tests, the Windows end-to-end test and the install test take them from
here (most through harness.py).

Lines are given as text without their line end; console_texts(line_end) and
success_report() give the bytes that the program writes on a console whose
line end is LF (Linux) or CR LF (Windows). The further wordings are text;
the tests encode them, or escape them for a regular expression.
"""

import collections

# --- The cycle --------------------------------------------------------------
TITLE = "🔍 Brindlecast 250723.dist"
TAGLINE = "~ AI-generated code using Wrenhelm ~"
PROMPT_TEXT = "Enter the column number to extract (e.g. 1 for first column): "
INVALID_COLUMN_TEXT = "⚠️ Invalid column number."
NO_FILE_TEXT = "⚠️ No file selected."
OUTPUT_REPORT_TEXT = "📁 Output FIle: "
READY_TEXT = "🔁 Ready for another file..."


def rows_report(rows, cols):
    """The line that gives the CSV's size."""
    return "📊 %drows × %dcolumns" % (rows, cols)


# After the size line, where the CSV's folder was moved beyond reach or
# removed once the CSV was in it, so that the path shown is the one chosen.
FOLDER_GONE_TEXT = ("⚠️ The CSV's folder was moved or removed meanwhile: "
                    "the file is no longer at this path.")


# --- Failures of a cycle (each followed by a description) --------------------
FAILURE_MARK_TEXT = "❌"
WRITE_FAILURE_TEXT = "❌ Failed to write CSV file: "
FIRST_PASS_FAILURE_TEXT = "❌ Failed to read file: "
SECOND_PASS_FAILURE_TEXT = "❌ Error reading input file: "
NO_DATA_TEXT = "⚠️ No valid data found in selected column."


# The warning for a line with too few fields: its number between these two.
SHORT_LINE_BEFORE = "⚠️ Line "
SKIPPED = "Skipped."
SHORT_LINE_AFTER = " has fewer columns than expected. " + SKIPPED


def short_line_warning(line_number):
    """The warning for line `line_number`, without its line end."""
    return "%s%d%s" % (SHORT_LINE_BEFORE, line_number, SHORT_LINE_AFTER)


# What the descriptions say of an input that is not UTF-8 (up to the advice
# that follows), of memory refused, and of an unfinished file left behind.
def invalid_utf8(line, line_offset, file_offset, byte):
    return ("invalid UTF-8 in line %d at byte offset %d of the line, %d of the file (byte 0x%02X): "
            % (line, line_offset, file_offset, byte))


NOT_ENOUGH_MEMORY = "not enough memory"


def values_beyond_memory(column):
    """The start of the description of a column too large for memory."""
    return "not enough memory to hold the values of column %d of " % column


# When another program holds every hidden name that the CSV could be written
# under.
HIDDEN_NAMES_TAKEN = "every hidden name tried for the unfinished file was taken"


def creation_failure_left_behind(path, cause, left, left_cause):
    return ("cannot create %s: %s; the unfinished %s could not be removed: %s"
            % (path, cause, left, left_cause))


# What is refused at the fallback name, and as the input: a special file is
# "not a regular file but " and what it is (as the input on Windows, "not a
# disk file but "); as the input, READ_TWICE follows. A folder and a file
# that may not be written are refused at the fallback name in the words that
# POSIX systems give EISDIR and EACCES, on Windows too.
A_LINK = "it is a link, which is not followed"
A_LINK_TO_THE_INPUT = "it is a link to the input file, which would be overwritten"
THE_INPUT = "it is the input file, which would be overwritten"
NOT_A_REGULAR_FILE = "not a regular file but "
NOT_A_DISK_FILE = "not a disk file but "
A_FIFO = "a pipe (FIFO)"
A_PIPE = "a pipe"
A_CHARACTER_DEVICE = "a character device"
A_SOCKET = "a socket"
READ_TWICE = ", which cannot be read twice"
IS_A_DIRECTORY = "Is a directory"
PERMISSION_DENIED = "Permission denied"

# The start of what a failed console read or write says (the stream's name
# and the system's text follow).
CANNOT_READ = "cannot read "
CANNOT_WRITE_TO = "cannot write to "
STANDARD_INPUT = "standard input"
STANDARD_OUTPUT = "standard output"


# --- The status line (on a terminal only) ------------------------------------
READING_STATUS = "Reading the column: "
WRITING_STATUS = "Writing the CSV: "
STATUS_SIZE_END = " MB), about "
STATUS_TIME_LEFT = " left"

# --- The last report, on standard error ----------------------------------------
STOPPED = "brindlecast: stopped by an unhandled failure"
STOPPED_START = "brindlecast: stopped"


def report_kind(kind):
    """The report's line that names the kind of failure."""
    return "  kind: " + kind


KIND_INTERRUPT = "interrupt"
KIND_END_OF_INPUT = "end of input"
KIND_SYSTEM_ERROR = "system error"
KIND_TOOLKIT_FAILURE = "toolkit failure"
DESCRIPTION = "  description: "
TOOLKIT_NOT_STARTED = "cannot start Tk"


def display_lost(display):
    """The description of the X server gone away, up to the system's text."""
    return 'lost the connection to the display "%s": ' % display

# What the report says of each way of being asked to end, in part.
CAUSE_CTRL_C = "Ctrl+C"
CAUSE_CTRL_BREAK = "Ctrl+Break"  # on Windows
CAUSE_SIGTERM = "SIGTERM"
CAUSE_SIGHUP = "SIGHUP"


# --- The texts as the bytes on a console ----------------------------------------
ConsoleTexts = collections.namedtuple("ConsoleTexts", [
    "BANNER", "PROMPT", "CYCLE_START", "INVALID_COLUMN", "NO_FILE", "OUTPUT_REPORT",
    "WRITE_FAILURE", "READY", "FAILURE_MARK"])


def console_texts(line_end):
    """What the program prints, as the bytes it writes on a console whose
    line end is `line_end` ("\n" on Linux, "\r\n" on Windows)."""
    def line(t):
        return (t + line_end).encode()
    banner = line(TITLE) + line(TAGLINE)
    prompt = PROMPT_TEXT.encode()
    return ConsoleTexts(
        BANNER=banner,
        PROMPT=prompt,
        CYCLE_START=banner + prompt,
        INVALID_COLUMN=line(INVALID_COLUMN_TEXT),
        NO_FILE=line(NO_FILE_TEXT),
        OUTPUT_REPORT=OUTPUT_REPORT_TEXT.encode(),
        WRITE_FAILURE=WRITE_FAILURE_TEXT.encode(),
        READY=line(READY_TEXT) + line_end.encode(),
        FAILURE_MARK=FAILURE_MARK_TEXT.encode())


def success_report(path, rows, cols, line_end="\n", folder_gone=False):
    """What a cycle that wrote the CSV `path` (str, Path or bytes) of `rows`
    rows of `cols` values prints after the dialog, up to and including the
    next prompt, on a console whose line end is `line_end`; `folder_gone`
    when its folder's present path could not be had."""
    texts = console_texts(line_end)
    shown = path if isinstance(path, bytes) else str(path).encode()
    end = line_end.encode()
    gone = FOLDER_GONE_TEXT.encode() + end if folder_gone else b""
    return (texts.OUTPUT_REPORT + shown + end + rows_report(rows, cols).encode() + end + gone
            + end + texts.READY + texts.CYCLE_START)


# On a Linux console (line end LF).
(BANNER, PROMPT, CYCLE_START, INVALID_COLUMN, NO_FILE, OUTPUT_REPORT, WRITE_FAILURE, READY,
 FAILURE_MARK) = console_texts("\n")
FIRST_PASS_FAILURE = FIRST_PASS_FAILURE_TEXT.encode()
SECOND_PASS_FAILURE = SECOND_PASS_FAILURE_TEXT.encode()
NO_DATA = (NO_DATA_TEXT + "\n").encode()


def warning(line_number):
    """The short-line warning as the bytes on a Linux console."""
    return (short_line_warning(line_number) + "\n").encode()
