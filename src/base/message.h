// Printing one message on the console.
#ifndef BRINDLECAST_BASE_MESSAGE_H_
#define BRINDLECAST_BASE_MESSAGE_H_

#include <ostream>
#include <string_view>

#include "base/console.h"

// Writes `text` followed by the platform's line end. Inside `text`, "\n"
// stands for a further line break and is written as the line end too.
inline void print_message(std::ostream& out, std::string_view text) {
  // A stream that an earlier write left failed is tried again, so that a
  // failure here reports its own cause, not only the stream's state.
  out.clear();
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    out.write(text.data() + start, static_cast<std::streamsize>(nl - start));
    out.write(kLineEnd.data(), static_cast<std::streamsize>(kLineEnd.size()));
  }
  out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
  out.write(kLineEnd.data(), static_cast<std::streamsize>(kLineEnd.size()));
}

#endif  // BRINDLECAST_BASE_MESSAGE_H_
