#include "base/console.h"

#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>
#include <system_error>

#include "base/console_output.h"
#include "base/interrupt.h"
#include "base/messages.h"

namespace brindlecast {

namespace {

// Standard input, read with read(2) after waiting on both the input and the
// interrupt's wake descriptor, so that Ctrl+C ends a blocked read at once.
// A failed read throws std::system_error with the system's description.
class InputBuf : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    while (true) {
      if (interrupt_pending())
        return traits_type::eof();
      pollfd fds[2] = {{0, POLLIN, 0}, {interrupt_wake_fd(), POLLIN, 0}};
      int ready = poll(fds, interrupt_wake_fd() >= 0 ? 2 : 1, -1);
      if (ready < 0) {
        if (errno == EINTR)
          continue;
        throw std::system_error(errno, std::generic_category(), messages::kCannotWaitForInput);
      }
      if (fds[1].revents != 0)
        continue;  // the interrupt flag is checked above
      ssize_t n = read(0, buffer_, sizeof buffer_);
      // Interrupted, or a non-blocking input that polled ready too early.
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        continue;
      if (n < 0)  // a folder, a device gone: the real cause, not an end
        throw std::system_error(errno, std::generic_category(), messages::kCannotReadInput);
      if (n == 0)
        return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + n);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  char buffer_[4096];
};

// Writes all of [p, p + size) to standard output. A full output waits (a
// pipe whose reader is slow, also a non-blocking one), but never past
// Ctrl+C: once an interrupt is pending, only what goes out without waiting
// is written, and then Interrupted is thrown.
void write_standard_output(const char* p, size_t size) {
  const char* end = p + size;
  while (p < end) {
    size_t part = static_cast<size_t>(end - p);
    if (interrupt_pending()) {
      pollfd out = {1, POLLOUT, 0};
      if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0)
        throw Interrupted{};
      if (part > PIPE_BUF)  // what surely fits into a pipe that has room
        part = PIPE_BUF;
    }
    ssize_t n = write(1, p, part);
    if (n >= 0) {
      p += n;
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw std::system_error(errno, std::generic_category(), messages::kCannotWriteOutput);
    pollfd fds[2] = {{1, POLLOUT, 0}, {interrupt_wake_fd(), POLLIN, 0}};
    if (poll(fds, interrupt_wake_fd() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), messages::kCannotWaitForOutput);
  }
}

}  // namespace

std::istream& console_input() {
  static InputBuf buf;
  return console_input_over(&buf);
}

std::ostream& console_output() {
  return console_output_over(
      {[](const char*, size_t) { return size_t{0}; }, write_standard_output, terminal_columns});
}

bool is_terminal(const std::ostream& out) { return &out == &console_output() && isatty(1) == 1; }

bool input_is_terminal() { return isatty(0) == 1; }

size_t terminal_columns() {
  winsize size{};
  return ioctl(1, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void show_status_line(std::string_view line) {
  console_output_buffer(console_output()).show_status(line);
}

void erase_status_line() { console_output_buffer(console_output()).erase_status(); }

void write_to_standard_error(std::string_view text) {
  try {
    erase_status_line();  // on the same terminal, most likely
  } catch (...) {
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(2, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd err = {2, POLLOUT, 0};
      poll(&err, 1, -1);
      continue;
    }
    if (n <= 0)
      return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace brindlecast
