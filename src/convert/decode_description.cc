#include "convert/decode_description.h"

#include "base/messages.h"

namespace brindlecast {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string hex_byte(unsigned char b) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 15];
}

}  // namespace

const char* foreign_byte_order_mark(std::string_view file_start) {
  using namespace std::string_view_literals;
  if (starts_with(file_start, "\xFF\xFE\0\0"sv))
    return messages::kUtf32LittleEndian;
  if (starts_with(file_start, "\0\0\xFE\xFF"sv))
    return messages::kUtf32BigEndian;
  if (starts_with(file_start, "\xFF\xFE"sv))
    return messages::kUtf16LittleEndian;
  if (starts_with(file_start, "\xFE\xFF"sv))
    return messages::kUtf16BigEndian;
  return nullptr;
}

bool looks_like_legacy_encoding(const DecodeSpot& spot) {
  unsigned char lead = spot.problem.byte;
  if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
    return true;
  if (spot.problem.what == nullptr)
    return false;
  std::string_view what(spot.problem.what);
  // A lead byte with nothing after it, the file's last byte, is far more
  // likely a letter of such an encoding (the "é" ending "café") than UTF-8
  // cut off right after a lead byte.
  return what == messages::kCutShortByOtherByte ||
         (what == messages::kCutShortAtEnd && spot.problem.length == 1);
}

std::string describe_decode_error(const DecodeSpot& spot) {
  // Such a mark fails at once (at the file's offset 0, or 2 after UTF-32's
  // zeros): the whole file is in that encoding.
  if (spot.offset_in_file < 4) {
    if (const char* encoding = foreign_byte_order_mark(spot.file_start)) {
      return messages::foreign_encoding(encoding);
    }
  }
  std::string text = messages::invalid_utf8(spot.line, spot.offset_in_line, spot.offset_in_file,
                                            hex_byte(spot.problem.byte), spot.problem.what);
  if (looks_like_legacy_encoding(spot)) {
    text += messages::kLooksLegacy;
    text += messages::kSaveAsUtf8;
  }
  return text;
}

}  // namespace brindlecast
