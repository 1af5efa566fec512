// Printing one message on the console.
#ifndef BRINDLECAST_BASE_MESSAGE_H_
#define BRINDLECAST_BASE_MESSAGE_H_

#include <ostream>
#include <string>
#include <string_view>

#include "base/console.h"

namespace brindlecast {

// `text` with each "\n" written as the platform's line end.
inline std::string with_line_ends(std::string_view text) {
  std::string native;
  native.reserve(text.size());
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    native.append(text.substr(start, nl - start));
    native.append(kLineEnd);
  }
  native.append(text.substr(start));
  return native;
}

// `text` with each control character shown as "?", as a terminal should see
// a name it did not make: C0 controls (line ends and ESC among them), DEL,
// and C1 controls (U+0080 to U+009F, two bytes in UTF-8). All else stays.
inline std::string masked_controls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      shown.push_back('?');
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      shown.push_back('?');
      ++i;
    } else {
      shown.push_back(text[i]);
    }
  }
  return shown;
}

// `text` (a path, or a description that holds one) as it may be printed on
// `out`: masked where `out` is a terminal, byte for byte elsewhere (a pipe,
// a file), so that what is redirected stays exact.
inline std::string shown_on(const std::ostream& out, std::string_view text) {
  return is_terminal(out) ? masked_controls(text) : std::string(text);
}

// Writes `text` followed by the platform's line end. Inside `text`, "\n"
// stands for a further line break and is written as the line end too.
inline void print_message(std::ostream& out, std::string_view text) {
  // A stream that an earlier write left failed is tried again, so that a
  // failure here reports its own cause, not only the stream's state.
  out.clear();
  std::string native = with_line_ends(text);
  native.append(kLineEnd);
  out.write(native.data(), static_cast<std::streamsize>(native.size()));
}

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_MESSAGE_H_
