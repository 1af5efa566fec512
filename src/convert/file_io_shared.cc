/*
 * Turns the facts each platform gathers about a name into refusals, and finds hidden names for
 * files being written. refuse_unreplaceable reads an AtTheName and throws through refuse, with
 * special_file_words giving the words for a special file. create_hidden keeps calling the caller's
 * create function with fresh names until it reports made or failed, or the tries run out. One name
 * counter is shared by all calls in the process.
 */
#include "convert/file_io_shared.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "base/messages.h"

namespace brindlecast {

void refuse(const char* what, const std::string& path, const std::string& why) {
  throw std::runtime_error(messages::file_failure(what, path, why));
}

const char* special_file_words(SpecialFile kind) {
  switch (kind) {
    case SpecialFile::kPipe:
      return messages::kAPipe;
    case SpecialFile::kCharacterDevice:
      return messages::kACharacterDevice;
    case SpecialFile::kBlockDevice:
      return messages::kABlockDevice;
    case SpecialFile::kSocket:
      return messages::kASocket;
    case SpecialFile::kOther:
      break;
  }
  return messages::kASpecialFile;
}

void refuse_unreplaceable(const AtTheName& at, const std::string& path) {
  using What = AtTheName::What;
  // The kLink, kFolder and kSpecial cases never fall through, since refuse does not return, so a
  // link is refused before is_input is looked at.
  switch (at.what) {
    case What::kNothing:
      return;
    case What::kLink:
      refuse(messages::kCannotCreate, path,
             at.is_input ? messages::kIsALinkToTheInput : messages::kIsALink);
    case What::kFolder:
      refuse(messages::kCannotCreate, path, messages::kIsAFolder);
    case What::kSpecial:
      refuse(messages::kCannotCreate, path,
             messages::not_a_file(messages::kRegularFile, special_file_words(at.special), false));
    case What::kFile:
      break;
  }
  // Checked before the permissions, so a read-only input is named as the input.
  if (at.is_input)
    refuse(messages::kCannotCreate, path, messages::kIsTheInput);
  if (at.not_writable == std::errc::permission_denied)
    refuse(messages::kCannotCreate, path, messages::kMayNotBeWritten);
  // Any other nonzero code throws std::system_error with the system's own message.
  if (at.not_writable)
    throw std::system_error(at.not_writable, std::string(messages::kCannotCreate) + " " + path);
}

std::string create_hidden(uint64_t process, uint64_t clock,
                          const std::function<Created(const std::string& name)>& create) {
  // Static, so retries within one call, and later calls, give a different mix even with the same
  // process and clock.
  static uint64_t count = 0;
  for (int attempt = 0; attempt <= 100; ++attempt) {
    uint64_t mix = (process << 40) ^ clock ^ (++count * 0x9E3779B97F4A7C15u);
    char name[40];
    // Only the low 48 bits are kept, as 12 hex digits: the name takes 29 characters plus the
    // terminator, within the 40 of the buffer.
    std::snprintf(name, sizeof name, ".brindlecast-%012llx.tmp",
                  static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFu));
    switch (create(name)) {
      case Created::kMade:
        return name;
      case Created::kFailed:
        return "";
      case Created::kTaken:
        break;
    }
  }
  return "";
}

}  // namespace brindlecast
