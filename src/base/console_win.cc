#include "base/console.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <streambuf>
#include <string>
#include <system_error>

#include "base/console_output.h"
#include "base/interrupt.h"
#include "base/messages.h"
#include "base/utf8.h"
#include "base/windows_api.h"

namespace brindlecast {

namespace {

bool is_console(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// --- Input ------------------------------------------------------------------

// Reads standard input on a thread of its own, one chunk per request, so that
// the program's thread can wait for the chunk and for Ctrl+C at once: a read
// from a pipe cannot be waited on, and Ctrl+C does not end it.
struct Reader {
  HANDLE input = nullptr;
  bool console = false;
  HANDLE wanted = nullptr;     // the program's thread asks for a chunk
  HANDLE ready = nullptr;      // the reader has put it into `chunk`
  std::string chunk;           // UTF-8; empty at the end of input or on failure
  DWORD error = 0;             // why a read failed; 0 at the end of input
  wchar_t high_surrogate = 0;  // the first half of a pair cut by a read
  bool busy = false;           // a request is out (program's thread only)
};

// One chunk from a console: UTF-16, converted to UTF-8. Ctrl+Z at the start
// of a line is the console's end-of-input key.
void read_console_chunk(Reader& r) {
  wchar_t buffer[4096];
  r.error = 0;
  while (true) {
    DWORD n = 0;
    SetLastError(0);
    // Leaves room for a surrogate kept from the previous read.
    BOOL ok = ReadConsoleW(r.input, buffer + 1, 4095, &n, nullptr);
    // A read that fails is reported as what it is, as a failed read of a
    // pipe is; one that Ctrl+C aborts is taken as below.
    if (!ok && GetLastError() != ERROR_OPERATION_ABORTED) {
      r.error = GetLastError();
      r.chunk.clear();
      return;
    }
    if (!ok)
      n = 0;
    if (n == 0) {
      // Ctrl+C aborts the read; the handler then sets the interrupt. Any
      // other empty read is the end of input.
      if (GetLastError() == ERROR_OPERATION_ABORTED) {
        WaitForSingleObject(static_cast<HANDLE>(interrupt_event()), 1000);
        if (!interrupt_pending())
          continue;
      }
      r.chunk.clear();
      return;
    }
    if (buffer[1] == 0x1A) {
      r.chunk.clear();
      return;
    }
    wchar_t* begin = buffer + 1;
    wchar_t* end = begin + n;
    if (r.high_surrogate != 0) {
      *--begin = r.high_surrogate;
      r.high_surrogate = 0;
    }
    if (end[-1] >= 0xD800 && end[-1] <= 0xDBFF) {
      r.high_surrogate = *--end;
      if (begin == end)
        continue;
    }
    // The console ends each line with CR LF; the reader sees lines that end
    // in LF, as from a pipe on other systems.
    std::wstring text;
    for (wchar_t* p = begin; p < end; ++p)
      if (*p != L'\r')
        text += *p;
    if (text.empty())
      continue;
    r.chunk = wide_to_utf8(text);
    return;
  }
}

// One chunk from a pipe or a file: the bytes as they are (UTF-8).
void read_stream_chunk(Reader& r) {
  char buffer[4096];
  DWORD n = 0;
  r.error = 0;
  if (!ReadFile(r.input, buffer, sizeof buffer, &n, nullptr)) {
    n = 0;
    DWORD error = GetLastError();
    // A closed pipe, or no usable input at all, is the end of input; any
    // other failure is reported as what it is.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF && error != ERROR_INVALID_HANDLE &&
        error != ERROR_NO_DATA)
      r.error = error;
  }
  r.chunk.assign(buffer, n);
}

DWORD WINAPI reader_thread(void* arg) {
  Reader& r = *static_cast<Reader*>(arg);
  while (WaitForSingleObject(r.wanted, INFINITE) == WAIT_OBJECT_0) {
    if (r.console)
      read_console_chunk(r);
    else
      read_stream_chunk(r);
    SetEvent(r.ready);
  }
  return 0;
}

class InputBuf : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    if (interrupt_pending() || !start())
      return traits_type::eof();
    Reader& r = *reader_;
    if (!r.busy) {
      r.busy = true;
      SetEvent(r.wanted);
    }
    HANDLE waits[2] = {r.ready, static_cast<HANDLE>(interrupt_event())};
    DWORD count = waits[1] != nullptr ? 2 : 1;
    if (WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
      return traits_type::eof();  // interrupted: the read stays out
    r.busy = false;
    if (r.chunk.empty() && r.error != 0)
      throw_windows_error(r.error, messages::kCannotReadInput);
    if (r.chunk.empty()) {
      // A console interrupt can also cut a pending read short, as if the
      // input had ended (Wine does so), just before the handler has run. A
      // moment's grace lets it arrive, so the caller reports it as what it is.
      if (waits[1] != nullptr)
        WaitForSingleObject(waits[1], 250);
      return traits_type::eof();
    }
    buffer_ = std::move(r.chunk);
    r.chunk.clear();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  // Starts the reader on first use. The thread is detached (its handle
  // closed at once), never joined, and its state never freed: it may be
  // blocked in a read that nothing here can end (a pipe, a console under
  // Wine) when the process ends, which ends it.
  bool start() {
    if (reader_ != nullptr)
      return true;
    if (failed_)
      return false;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    Reader* r = new Reader;
    r->input = input;
    r->console = is_console(input);
    r->wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    r->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = nullptr;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && r->wanted != nullptr &&
        r->ready != nullptr)
      thread = CreateThread(nullptr, 0, reader_thread, r, 0, nullptr);
    if (thread == nullptr) {
      failed_ = true;  // no usable standard input: the end of input
      return false;
    }
    CloseHandle(thread);
    reader_ = r;
    return true;
  }

  Reader* reader_ = nullptr;
  bool failed_ = false;
  std::string buffer_;
};

// --- Output -----------------------------------------------------------------

// The number of bytes at the end of `data` that start a UTF-8 sequence whose
// remaining bytes have not been written yet.
size_t incomplete_utf8_tail(const char* data, size_t size) {
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    unsigned char c = static_cast<unsigned char>(data[size - back]);
    if ((c & 0xC0) == 0x80)
      continue;  // a continuation byte: look further back for the lead
    size_t length = utf8_sequence_length(c);
    return length > back ? back : 0;
  }
  return 0;
}

// Writes UTF-8 text to a console as UTF-16, so that it shows as Unicode
// whatever the console's code page. Returns false with the error set.
bool write_console(HANDLE h, const char* data, size_t size) {
  std::wstring text = utf8_to_wide(std::string_view(data, size));
  const wchar_t* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD n = 0;
    // Older consoles fail on large writes; 8192 characters always pass.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 8192));
    if (!WriteConsoleW(h, p, chunk, &n, nullptr))
      return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

bool write_bytes(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(h, data, chunk, &n, nullptr))
      return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Writes standard output on a thread of its own, so that the program's
// thread can wait for the write and for Ctrl+C at once: a write that a full
// pipe holds, or a console whose output is held (selecting text, the Pause
// key, a terminal that takes nothing more under Wine), cannot be waited on
// otherwise, and Ctrl+C does not cancel it everywhere (under Wine, never).
struct Writer {
  HANDLE output = nullptr;
  bool console = false;     // written as UTF-16 through WriteConsoleW
  HANDLE wanted = nullptr;  // the program's thread hands over `data`
  HANDLE done = nullptr;    // the writer has written it, or failed
  std::string data;
  bool ok = true;
  DWORD error = 0;
  bool busy = false;  // a write is out (program's thread only)
};

// Writes `size` bytes to `h`: UTF-16 to a console, bytes to anything else.
// Returns false with the error set.
bool write_to(HANDLE h, bool console, const char* data, size_t size) {
  return console ? write_console(h, data, size) : write_bytes(h, data, size);
}

DWORD WINAPI writer_thread(void* arg) {
  Writer& w = *static_cast<Writer*>(arg);
  while (WaitForSingleObject(w.wanted, INFINITE) == WAIT_OBJECT_0) {
    w.ok = write_to(w.output, w.console, w.data.data(), w.data.size());
    w.error = w.ok ? 0 : GetLastError();
    SetEvent(w.done);
  }
  return 0;
}

// Starts the writer for `output` on first use; null if it cannot run. The
// thread is detached (its handle closed at once), never joined, and its
// state never freed: it may be held in a write that nothing here can end (a
// full pipe, a held console) when the process ends, which ends it.
Writer* start_writer(HANDLE output, bool console) {
  static Writer* writer = nullptr;
  static bool failed = false;
  if (writer != nullptr || failed)
    return writer;
  Writer* w = new Writer;
  w->output = output;
  w->console = console;
  w->wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  w->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = nullptr;
  if (w->wanted != nullptr && w->done != nullptr)
    thread = CreateThread(nullptr, 0, writer_thread, w, 0, nullptr);
  if (thread == nullptr) {
    failed = true;
    return nullptr;
  }
  CloseHandle(thread);
  writer = w;
  return writer;
}

// Writes `size` bytes to `h` (see write_to) through the writer, waiting for
// it and for Ctrl+C; throws Interrupted when Ctrl+C comes first (the write
// then stays out). Returns false with the error set on failure.
bool write_unless_interrupted(HANDLE h, bool console, const char* data, size_t size) {
  HANDLE interrupt = static_cast<HANDLE>(interrupt_event());
  Writer* w = interrupt != nullptr ? start_writer(h, console) : nullptr;
  if (w == nullptr || w->output != h || w->console != console)
    return write_to(h, console, data, size);
  if (w->busy)  // held by an earlier write that Ctrl+C left behind
    throw Interrupted{};
  w->data.assign(data, size);
  w->busy = true;
  SetEvent(w->wanted);
  HANDLE waits[2] = {w->done, interrupt};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    // Ctrl+C; the data may still be written, if the output takes it in time.
    if (WaitForSingleObject(w->done, 0) != WAIT_OBJECT_0)
      throw Interrupted{};
  }
  w->busy = false;
  SetLastError(w->error);
  return w->ok;
}

// Whether standard output is a console, asked of the console once for each
// handle (the program's thread only): a console host that holds the output
// may answer nothing else either (Wine's does not), and the program could
// not go on to end on Ctrl+C.
bool output_is_console() {
  static HANDLE known = nullptr;
  static bool console = false;
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (h != known) {
    console = is_console(h);
    known = h;
  }
  return console;
}

// Standard output: UTF-16 to a console, whole characters only; bytes to
// anything else.
size_t held_back_from_console(const char* data, size_t size) {
  return output_is_console() ? incomplete_utf8_tail(data, size) : 0;
}

void write_standard_output(const char* data, size_t size) {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!write_unless_interrupted(h, output_is_console(), data, size)) {
    DWORD error = GetLastError();
    // Ctrl+C may cancel a write that holds the program: that is the interrupt.
    check_interrupt();
    throw_windows_error(error, messages::kCannotWriteOutput);
  }
}

}  // namespace

std::istream& console_input() {
  static InputBuf buf;
  return console_input_over(&buf);
}

std::ostream& console_output() {
  return console_output_over({held_back_from_console, write_standard_output, terminal_columns});
}

bool is_terminal(const std::ostream& out) {
  return &out == &console_output() && output_is_console();
}

bool input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

size_t terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

void show_status_line(std::string_view line) {
  console_output_buffer(console_output()).show_status(line);
}

void erase_status_line() { console_output_buffer(console_output()).erase_status(); }

void write_to_standard_error(std::string_view text) {
  try {
    erase_status_line();  // on the same console, most likely
  } catch (...) {
  }
  try {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
      return;
    if (is_console(h))
      write_console(h, text.data(), text.size());
    else
      write_bytes(h, text.data(), text.size());
  } catch (...) {
  }
}

}  // namespace brindlecast
