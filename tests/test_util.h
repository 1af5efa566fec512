// Shared helpers for the unit tests: temporary folders with real files, and
// UTF-8 text built from code points.
#ifndef BRINDLECAST_TESTS_TEST_UTIL_H_
#define BRINDLECAST_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>

#include "base/windows_api.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "utf8_encode.h"

namespace brindlecast {

// The 29 white-space characters, as the program defines them.
inline constexpr char32_t kWhiteSpace[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x001C, 0x001D, 0x001E, 0x001F, 0x0020,
    0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// A fresh, empty folder that is removed with everything in it at the end of
// the test.
struct TempDir {
#ifdef _WIN32
  // Windows has no mkdtemp(); the folder's name is made unique by hand, and
  // names inside it are joined with the native separator.
  TempDir() {
    static unsigned serial = 0;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
      std::filesystem::path candidate =
          base / ("brindlecast-test-" + std::to_string(_getpid()) + "-" + std::to_string(++serial));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        std::u8string name = candidate.u8string();
        path.assign(name.begin(), name.end());
      }
    }
    if (path.empty())
      ADD_FAILURE() << "cannot create a temporary folder in " << base.string();
  }
  static constexpr char kSeparator = '\\';
#else
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brindlecast-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
    path = pattern;
  }
  static constexpr char kSeparator = '/';
#endif
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Path of `name` inside the folder.
  std::string operator/(std::string_view name) const {
    return path + kSeparator + std::string(name);
  }

  std::string path;
};

// Creates (or replaces) the file at `path` holding exactly `bytes`.
inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << "cannot write " << path;
}

// The bytes of the file at `path`.
inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  EXPECT_TRUE(f.good()) << "cannot open " << path;
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, f.tellg())), '\0');
  f.seekg(0);
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The names in the folder `path` (UTF-8), hidden ones too, sorted.
inline std::vector<std::string> names_in(const std::string& path) {
  std::vector<std::string> names;
  std::u8string folder(path.begin(), path.end());
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder))) {
    std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What the program printed, with the platform's line end (CR LF on Windows)
// read back as "\n", so that expected texts are written once.
inline std::string printed(std::string text) {
#ifdef _WIN32
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      lf += text[i];
  text = lf;
#endif
  return text;
}
inline std::string printed(const std::ostringstream& out) { return printed(out.str()); }

// The system's description of a failure, as the program's messages quote it:
// by the POSIX error number, or on Windows by the Windows error code.
inline std::string system_text([[maybe_unused]] int posix_error,
                               [[maybe_unused]] unsigned long windows_error) {
#ifdef _WIN32
  return windows_category().message(static_cast<int>(windows_error));
#else
  return std::generic_category().message(posix_error);
#endif
}

// `text` with control and non-ASCII bytes shown as \xNN, for readable traces.
inline std::string escaped(std::string_view text) {
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : text) {
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// `text` escaped as above, in double quotes.
inline std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  out += escaped(text);
  out += '"';
  return out;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_TEST_UTIL_H_
