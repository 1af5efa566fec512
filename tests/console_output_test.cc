#include "base/console_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace brindlecast;

namespace {

// What the sink was given, one entry per write.
std::vector<std::string> g_writes;

void record(const char* data, size_t size) { g_writes.emplace_back(data, size); }

// The writes that wrote something.
std::vector<std::string> nonempty_writes() {
  std::vector<std::string> writes;
  for (const std::string& w : g_writes)
    if (!w.empty())
      writes.push_back(w);
  return writes;
}

size_t hold_nothing(const char*, size_t) { return 0; }

// Holds back a UTF-8 sequence cut short at the end, as a console that takes
// whole characters only does.
size_t hold_cut_character(const char* data, size_t size) {
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    unsigned char b = static_cast<unsigned char>(data[size - back]);
    if ((b & 0xC0) == 0x80)
      continue;  // a continuation byte: its lead is further back
    size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return length > back ? back : 0;
  }
  return 0;
}

bool ends_inside_a_character(const std::string& text) {
  return hold_cut_character(text.data(), text.size()) != 0;
}

std::string times(const std::string& text, size_t n) {
  std::string all;
  for (size_t i = 0; i < n; ++i)
    all += text;
  return all;
}

TEST(ConsoleOutput, EveryByteArrivesInOrderWhateverTheSizeOfThePieces) {
  // Two-byte characters after one odd byte: pieces of even sizes end inside
  // characters. Pieces smaller and larger than the buffer, in turn.
  const std::string text = std::string("x").append(times("\u00E9", 200000));
  struct Case {
    const char* name;
    std::vector<size_t> sizes;  // of the pieces, the last one takes the rest
  } cases[] = {
      {"small pieces", std::vector<size_t>(300, 1000)},
      {"one large piece", {}},
      {"small, large, small", {1001, 70001, 4, 150000, 7, 100001}},
  };
  for (auto held_back : {hold_nothing, hold_cut_character}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (held_back == hold_nothing ? ", bytes" : ", whole characters"));
      g_writes.clear();
      {
        ConsoleOutputBuffer buffer({held_back, record});
        std::ostream out(&buffer);
        size_t at = 0;
        for (size_t size : c.sizes) {
          out.write(text.data() + at, static_cast<std::streamsize>(size));
          at += size;
        }
        out.write(text.data() + at, static_cast<std::streamsize>(text.size() - at));
        out.flush();
      }
      std::string got;
      for (const std::string& write : g_writes) {
        got += write;
        if (held_back == hold_cut_character) {
          EXPECT_FALSE(ends_inside_a_character(write)) << "a write of " << write.size();
        }
      }
      EXPECT_TRUE(got == text) << got.size() << " bytes written of " << text.size();
    }
  }
}

TEST(ConsoleOutput, StatusLineIsRewrittenInPlaceAndErasedBeforeAnyOtherOutput) {
  g_writes.clear();
  ConsoleOutputBuffer buffer({hold_nothing, record});
  std::ostream out(&buffer);
  out << "before\n";
  buffer.show_status("Reading the column: 10%");  // after what was printed before it
  buffer.show_status("Reading: 20%");             // shorter: covers the rest with spaces
  out.flush();                                    // nothing to write: the line stays
  buffer.show_status("Reading the column: 30%");
  out << "message\n";
  out.flush();
  buffer.erase_status();  // none shown: nothing written
  EXPECT_EQ(nonempty_writes(), (std::vector<std::string>{
                                   "before\n",
                                   "\rReading the column: 10%",
                                   "\rReading: 20%           ",
                                   "\rReading the column: 30%",
                                   "\r                       \r",
                                   "message\n",
                               }));

  // Erased at once when asked, with the spaces that cover it.
  g_writes.clear();
  buffer.show_status("Writing the CSV: 99%");
  buffer.erase_status();
  out << "next\n";
  out.flush();
  EXPECT_EQ(nonempty_writes(), (std::vector<std::string>{
                                   "\rWriting the CSV: 99%",
                                   "\r                    \r",
                                   "next\n",
                               }));
}

TEST(ConsoleOutput, ACharacterHeldBackIsNoOutputThatErasesTheStatusLine) {
  g_writes.clear();
  ConsoleOutputBuffer buffer({hold_cut_character, record});
  std::ostream out(&buffer);
  buffer.show_status("busy");
  out << "\xC3";  // the start of a character, held back
  out.flush();
  out << "\xA9\n";
  out.flush();
  EXPECT_EQ(nonempty_writes(), (std::vector<std::string>{"\rbusy", "\r    \r", "\u00E9\n"}));
}

// The terminal's width, as the sink states it.
size_t g_columns = 0;
size_t columns() { return g_columns; }

TEST(ConsoleOutput, AfterTheTerminalIsNarrowedNothingWrittenOverTheLineRunsOnToAnotherRow) {
  g_writes.clear();
  g_columns = 40;
  ConsoleOutputBuffer buffer({hold_nothing, record, columns});
  std::ostream out(&buffer);
  buffer.show_status("Reading the column: 10% (1.6 of 16 MB)");
  g_columns = 12;  // what stood beyond 11 columns the terminal has cut off
  buffer.show_status("Reading: 20");
  buffer.show_status("Readin");
  g_columns = 8;
  out << "message\n";
  out.flush();
  EXPECT_EQ(nonempty_writes(), (std::vector<std::string>{
                                   "\rReading the column: 10% (1.6 of 16 MB)",
                                   "\rReading: 20",
                                   "\rReadin     ",
                                   "\r       \r",
                                   "message\n",
                               }));
}

}  // namespace
