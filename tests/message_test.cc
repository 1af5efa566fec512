#include "base/message.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace brindlecast;

namespace {

TEST(Message, ControlCharactersAreMaskedOneQuestionMarkEach) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"/data/sales.txt", "/data/sales.txt"},
      {"a\x1b[31mb", "a?[31mb"},                     // ESC: colours, titles, resets
      {std::string("\x07\x00\x1f\x7f", 4), "????"},  // BEL, NUL, US, DEL
      {"a\nb\r\tc", "a?b??c"},                       // line ends too: one line stays one
      {"x\xC2\x9B"
       "31m\xC2\x85y",
       "x?31m?y"},                        // C1: CSI, NEL
      {"\xC2\xA0\xC2\x80", "\xC2\xA0?"},  // U+00A0 stays, U+0080 does not
      {"caf\xC3\xA9 \xF0\x9F\x93\x81", "caf\xC3\xA9 \xF0\x9F\x93\x81"},
      {"end\xC2", "end\xC2"},  // a cut sequence is no control
  };
  for (const Case& c : cases)
    EXPECT_EQ(masked_controls(c.text), c.shown);
}

TEST(Message, OnlyATerminalGetsMaskedText) {
  // A stream that is not the console (a pipe, a file) gets the bytes as
  // they are.
  std::ostringstream out;
  EXPECT_EQ(shown_on(out,
                     "a\x1b"
                     "b"),
            "a\x1b"
            "b");
}

}  // namespace
