// What the two platforms' files on disk (file_io_posix.cc, file_io_win.cc)
// have in common: the words of their refusals and the hidden names of the
// CSV while it is written. Not for use outside them.
#ifndef BRINDLECAST_CONVERT_FILE_IO_SHARED_H_
#define BRINDLECAST_CONVERT_FILE_IO_SHARED_H_

#include <cstdint>
#include <functional>
#include <string>

// Why a file is refused, after "<what> <path>: ".
inline constexpr const char* kIsALink = "it is a link, which is not followed";
inline constexpr const char* kIsALinkToTheInput =
    "it is a link to the input file, which would be overwritten";
inline constexpr const char* kIsTheInput = "it is the input file, which would be overwritten";
// What is not a plain file on disk (`kind`, in words, as "a socket"):
// "not a <file> but <kind>", with ", which cannot be read twice" for an input.
std::string not_a_file(const char* file, const std::string& kind, bool input);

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

#endif  // BRINDLECAST_CONVERT_FILE_IO_SHARED_H_
