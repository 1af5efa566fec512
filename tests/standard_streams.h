// The standard streams of a test's own process put elsewhere, the same way on
// every platform, and a child process for each test that does so: the console
// is made once per process and keeps what it found there.
#ifndef BRINDLECAST_TESTS_STANDARD_STREAMS_H_
#define BRINDLECAST_TESTS_STANDARD_STREAMS_H_

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "base/windows_api.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brindlecast {

enum class Standard { kInput, kOutput, kError };

enum class Access { kReadOnly, kWriteOnly };

#ifdef _WIN32
inline DWORD standard_handle_id(Standard which) {
  return which == Standard::kInput    ? STD_INPUT_HANDLE
         : which == Standard::kOutput ? STD_OUTPUT_HANDLE
                                      : STD_ERROR_HANDLE;
}
#endif

// Makes the standard stream `which` the existing file at `path`, opened with
// `access` alone. False when the file cannot be opened.
inline bool redirect_standard(Standard which, const std::string& path, Access access) {
#ifdef _WIN32
  HANDLE h = CreateFileW(
      utf8_to_wide(path).c_str(), access == Access::kReadOnly ? GENERIC_READ : GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  return h != INVALID_HANDLE_VALUE && SetStdHandle(standard_handle_id(which), h);
#else
  int fd = open(path.c_str(), access == Access::kReadOnly ? O_RDONLY : O_WRONLY);
  int target = static_cast<int>(which);
  if (fd < 0 || dup2(fd, target) != target)
    return false;
  close(fd);
  return true;
#endif
}

// Leaves the standard stream `which` closed, as a parent can start a
// process with it.
inline void close_standard(Standard which) {
#ifdef _WIN32
  SetStdHandle(standard_handle_id(which), nullptr);
#else
  close(static_cast<int>(which));
#endif
}

// In a child process (see IN_A_CHILD_PROCESS): ends it as failed, saying
// why on standard error where that still goes, unless `ok`.
inline void require(bool ok, const std::string& what) {
  if (ok)
    return;
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Runs the statements in a child process of its own, which passes when they
// end without require() failing. The console and the interrupt handler are
// made once per process: each test of them gets a fresh one this way, also
// when the whole binary runs in one process.
#define IN_A_CHILD_PROCESS(...) \
  EXPECT_EXIT(                  \
      {                         \
        __VA_ARGS__;            \
        std::fflush(stderr);    \
        std::_Exit(0);          \
      },                        \
      ::testing::ExitedWithCode(0), "")

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_STANDARD_STREAMS_H_
