// The program's console: standard input, output and error.
#ifndef BRINDLECAST_BASE_CONSOLE_H_
#define BRINDLECAST_BASE_CONSOLE_H_

#include <cstddef>
#include <istream>
#include <ostream>
#include <string_view>

#include "base/line_end.h"

namespace brindlecast {

// Standard input as a stream of UTF-8 lines. A read that an interrupt cuts
// short ends like the end of input; the caller tells them apart with
// interrupt_pending(). A read that fails throws std::system_error with the
// system's description.
std::istream& console_input();

// Standard output: buffered, written only on flush or when the buffer fills.
// Messages are UTF-8; on a Windows console they are shown as Unicode text.
// A failed write throws std::system_error with the system's description; a
// full output is waited for, and the wait ends with Interrupted on Ctrl+C.
std::ostream& console_output();

// True when `out` is console_output() and standard output is a terminal
// (on Windows: a console), where control characters would steer it.
bool is_terminal(const std::ostream& out);

// True when standard input is a terminal (on Windows: a console), which
// echoes the reply and its line end, so that the cursor then stands at the
// start of a line.
bool input_is_terminal();

// The width of standard output's terminal in columns; 0 when unknown.
size_t terminal_columns();

// The status line on standard output (see progress.h): shows `line`,
// printable ASCII narrower than the terminal, after everything printed
// before it and in place of the status line shown before. Any output to
// standard output or standard error after it erases it first. Only for a
// terminal. Throws as console_output() does.
void show_status_line(std::string_view line);

// Erases the status line, if one is shown. Throws as console_output() does.
void erase_status_line();

// Writes `text` to standard error at once, unbuffered, after erasing the
// status line. Never throws.
void write_to_standard_error(std::string_view text);

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_CONSOLE_H_
