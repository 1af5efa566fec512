// What the two platforms' files on disk (file_io_posix.cc, file_io_win.cc)
// have in common: how a refusal is thrown and the hidden names of the CSV
// while it is written (the words of refusals are in base/messages.h). Not
// for use outside them.
#ifndef BRINDLECAST_CONVERT_FILE_IO_SHARED_H_
#define BRINDLECAST_CONVERT_FILE_IO_SHARED_H_

#include <cstdint>
#include <functional>
#include <string>

namespace brindlecast {

// Throws std::runtime_error "<what> <path>: <why>".
[[noreturn]] void refuse(const char* what, const std::string& path, const std::string& why);

// The outcome of one try at creating a file under a new name.
enum class Created { kMade, kTaken, kFailed };

// Tries `create` with new hidden names, ".brindlecast-<12 hex digits>.tmp",
// until one is made, and returns that name. The names mix `process` and
// `clock` with a count, so that two programs, or two tries, hardly ever
// meet; a name that is taken all the same is tried again, up to 100 times.
// Returns "" when `create` failed otherwise or all tries were taken; the
// caller reports its own error then.
std::string create_hidden(uint64_t process, uint64_t clock,
                          const std::function<Created(const std::string& name)>& create);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_FILE_IO_SHARED_H_
