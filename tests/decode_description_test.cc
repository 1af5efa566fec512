// What the user is told about a file that is not UTF-8, for the encodings
// that such files are really in: read through the whole step, from real
// files, as the user meets them.
#include "convert/decode_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convert/extract_column.h"
#include "dialogue/file_steps.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

using namespace std::string_literals;

const std::string kSaveAsUtf8 = "save it as UTF-8 and choose it again";
const std::string kLegacy =
    "; the file is not UTF-8 but looks like a legacy 8-bit encoding (such as Windows-1252 or "
    "Latin-1): " +
    kSaveAsUtf8;

// The one message that extracting column 1 of a file holding `content` prints.
std::string message_for(const std::string& content) {
  TempDir dir;
  std::string path = dir / "input.txt";
  write_file(path, content);
  std::ostringstream out;
  EXPECT_FALSE(extract_column(path, ColumnIndex{0, "1"}, out));
  return printed(out);
}

TEST(DecodeDescription, ByteOrderMarksOfUtf16AndUtf32AreNamed) {
  // clang-format off
  struct Case {
    const char* encoding;
    std::string content;  // "a,b" and a line end, in that encoding, after its mark
  } cases[] = {
      {"UTF-16 (little-endian)", "\xFF\xFE" "a\0,\0b\0\n\0"s},
      {"UTF-16 (big-endian)", "\xFE\xFF" "\0a\0,\0b\0\n"s},
      {"UTF-32 (little-endian)", "\xFF\xFE\0\0" "a\0\0\0,\0\0\0b\0\0\0\n\0\0\0"s},
      {"UTF-32 (big-endian)", "\0\0\xFE\xFF" "\0\0\0a\0\0\0,\0\0\0b\0\0\0\n"s},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    EXPECT_EQ(message_for(c.content), "❌ Failed to read file: the file starts with a "s +
                                          c.encoding + " byte-order mark: it is not UTF-8; " +
                                          kSaveAsUtf8 + "\n");
  }
}

TEST(DecodeDescription, OffsetsInTheLineAndInTheFileAndTheAdviceForLegacyEncodings) {
  // clang-format off
  struct Case {
    const char* name;
    std::string content;
    std::string message;
  } cases[] = {
      // "René" and "Orléans" in Latin-1 (Windows-1252 alike): é is 0xE9.
      {"Latin-1 after the first line", "name,town\nRen\xE9,Orl\xE9" "ans\n",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 3 of the line, 13 of "
       "the file (byte 0xE9): sequence cut short by a byte that does not continue it" + kLegacy},
      {"Latin-1 in the first line", "Gr\xFC\xDF" "e,x\n",
       "❌ Failed to read file: invalid UTF-8 in line 1 at byte offset 2 of the line, 2 of the "
       "file (byte 0xFC): byte that cannot start a sequence" + kLegacy},
      // Windows-1252's euro sign, 0x80, after CR LF line ends.
      {"Windows-1252 euro sign", "price\r\n5 \x80\r\n",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 2 of the line, 9 of "
       "the file (byte 0x80): unexpected continuation byte" + kLegacy},
      // UTF-8 gone wrong, not another encoding: no advice to convert.
      {"surrogate encoded in UTF-8", "a\n\xED\xA0\x80x\n",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 0 of the line, 2 of "
       "the file (byte 0xED): encoded surrogate"},
      {"overlong form of three bytes", "a\nbc\xE0\x80\x80\n",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 2 of the line, 4 of "
       "the file (byte 0xE0): overlong encoding"},
      // 0xC0 and 0xC1 start no sequence (in Latin-1 they are À and Á).
      {"0xC0", "a\nbc\xC0\x80\n",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 2 of the line, 4 of "
       "the file (byte 0xC0): overlong encoding" + kLegacy},
      {"character cut short by the end", "a\nb\xE2\x82",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 1 of the line, 3 of "
       "the file (byte 0xE2): sequence cut short at end of file"},
      // A Latin-1 letter as the file's last byte, with no line end after
      // it: a lead byte that nothing follows.
      {"Latin-1 at the very end", "a,b\nx,caf\xE9",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 5 of the line, 9 of "
       "the file (byte 0xE9): sequence cut short at end of file" + kLegacy},
      {"Latin-1 ending the first line and the file", "caf\xE9",
       "❌ Failed to read file: invalid UTF-8 in line 1 at byte offset 3 of the line, 3 of the "
       "file (byte 0xE9): sequence cut short at end of file" + kLegacy},
      // Only a mark at the very start names an encoding.
      {"UTF-16 mark later on", "a\n\xFF\xFE",
       "❌ Error reading input file: invalid UTF-8 in line 2 at byte offset 0 of the line, 2 of "
       "the file (byte 0xFF): byte that cannot start a sequence" + kLegacy},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_for(c.content), c.message + "\n");
  }
}

}  // namespace
