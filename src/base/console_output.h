// The buffer behind console_output(), the same on every platform: the
// stream fills it, and it is written out on flush or when full, through the
// platform's two functions. Also the making of both console streams over
// the platform's buffers.
#ifndef BRINDLECAST_BASE_CONSOLE_OUTPUT_H_
#define BRINDLECAST_BASE_CONSOLE_OUTPUT_H_

#include <cstddef>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace brindlecast {

class ConsoleOutputBuffer : public std::streambuf {
 public:
  struct Sink {
    // How many bytes at the end of `data` wait for the next write (the
    // start of a character cut short by a full buffer); 0 where bytes are
    // written as they come.
    size_t (*held_back)(const char* data, size_t size);
    // Writes all of [data, data + size); throws std::system_error when it
    // cannot.
    void (*write)(const char* data, size_t size);
    // The terminal's width in columns now, 0 when unknown; nullptr where it
    // is never known. Asked only while a status line is shown.
    size_t (*columns)() = nullptr;
  };

  explicit ConsoleOutputBuffer(Sink sink) : sink_(sink) { setp(buffer_, buffer_ + sizeof buffer_); }

  // Shows `line` (printable ASCII, narrower than the terminal) as the status
  // line: after everything written before it, at the start of a line of its
  // own, in place of the status line shown before. The next bytes written,
  // and erase_status(), erase it first, so that it never stays among them.
  void show_status(std::string_view line) {
    flush_buffer();
    narrow_status();
    std::string text = "\r";
    text.append(line);
    if (line.size() < status_width_)  // cover the rest of the longer one
      text.append(status_width_ - line.size(), ' ');
    status_width_ = text.size() - 1;
    sink_.write(text.data(), text.size());
  }

  // Erases the status line, if one is shown, leaving the cursor at the
  // start of its line: spaces over it, not a terminal's control sequence,
  // so that any terminal and any console erases it alike.
  void erase_status() {
    if (status_width_ == 0)
      return;
    narrow_status();
    std::string text = "\r";
    text.append(status_width_, ' ');
    text.push_back('\r');
    status_width_ = 0;
    sink_.write(text.data(), text.size());
  }

 protected:
  int_type overflow(int_type c) override {
    flush_buffer();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    flush_buffer();
    return 0;
  }

  // A piece as large as the buffer (a batch of warnings) goes to the sink
  // straight from where it is, not copied through the buffer first.
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    if (static_cast<size_t>(n) < sizeof buffer_)
      return std::streambuf::xsputn(data, n);
    flush_buffer();
    if (pptr() != pbase())  // the start of a character waits there
      return std::streambuf::xsputn(data, n);
    write_out(data, static_cast<size_t>(n));
    return n;
  }

 private:
  // Takes the status line shown as no wider than the terminal now allows
  // (one column short of it), so that nothing written over it runs on to a
  // further row where the terminal was narrowed since it was drawn: what
  // stood beyond that the terminal has cut off or moved on itself.
  void narrow_status() {
    size_t columns = sink_.columns != nullptr ? sink_.columns() : 0;
    if (columns > 0 && status_width_ > columns - 1)
      status_width_ = columns - 1;
  }

  void flush_buffer() { write_out(buffer_, static_cast<size_t>(pptr() - pbase())); }

  // Writes [data, data + size) to the sink but for the bytes that the sink
  // holds back, which then start the emptied buffer (`data` may be it).
  void write_out(const char* data, size_t size) {
    size_t keep = sink_.held_back(data, size);
    setp(buffer_, buffer_ + sizeof buffer_);  // dropped even on failure
    auto hold = [&] {
      std::memmove(buffer_, data + size - keep, keep);
      pbump(static_cast<int>(keep));
    };
    try {
      if (size > keep)
        erase_status();
      sink_.write(data, size - keep);
    } catch (...) {
      hold();
      throw;
    }
    hold();
  }

  Sink sink_;
  size_t status_width_ = 0;  // columns of the status line shown, 0 for none
  char buffer_[1 << 16];
};

// The stream of console_input(), made once over the platform's `buffer`. A
// failed read ends the program with its own cause, not as an end of input.
inline std::istream& console_input_over(std::streambuf* buffer) {
  static std::istream in(buffer);
  [[maybe_unused]] static bool set = (in.exceptions(std::ios::badbit), true);
  return in;
}

// The stream of console_output(), made once over a buffer with `sink`. A
// failed write throws the sink's own exception, never a silent bad state.
// Set up once: asking for the stream again must not touch its state.
inline std::ostream& console_output_over(ConsoleOutputBuffer::Sink sink) {
  static ConsoleOutputBuffer buf(sink);
  static std::ostream out(&buf);
  [[maybe_unused]] static bool set = (out.exceptions(std::ios::badbit | std::ios::failbit), true);
  return out;
}

// The buffer of console_output(), for its status line.
inline ConsoleOutputBuffer& console_output_buffer(std::ostream& out) {
  return *static_cast<ConsoleOutputBuffer*>(out.rdbuf());
}

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_CONSOLE_OUTPUT_H_
