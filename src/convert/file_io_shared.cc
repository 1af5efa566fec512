#include "convert/file_io_shared.h"

#include <cstdio>
#include <stdexcept>

#include "base/messages.h"

namespace brindlecast {

void refuse(const char* what, const std::string& path, const std::string& why) {
  throw std::runtime_error(messages::file_failure(what, path, why));
}

std::string create_hidden(uint64_t process, uint64_t clock,
                          const std::function<Created(const std::string& name)>& create) {
  static uint64_t count = 0;
  for (int attempt = 0; attempt <= 100; ++attempt) {
    uint64_t mix = (process << 40) ^ clock ^ (++count * 0x9E3779B97F4A7C15u);
    char name[40];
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
