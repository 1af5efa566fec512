// Printing one message on the console.
#ifndef BRINDLECAST_BASE_MESSAGE_H_
#define BRINDLECAST_BASE_MESSAGE_H_

#include <ostream>
#include <string>
#include <string_view>

#include "base/console.h"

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

#endif  // BRINDLECAST_BASE_MESSAGE_H_
