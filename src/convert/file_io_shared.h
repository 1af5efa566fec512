// What the two platforms' files on disk (file_io_linux.cc, file_io_win.cc)
// have in common: how a refusal is thrown, which of what is at the CSV's
// fallback name is refused and in which words, and the hidden names of the
// CSV while it is written (the words of refusals are in base/messages.h).
// Not for use outside them.
#ifndef BRINDLECAST_CONVERT_FILE_IO_SHARED_H_
#define BRINDLECAST_CONVERT_FILE_IO_SHARED_H_

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace brindlecast {

// Throws std::runtime_error "<what> <path>: <why>".
[[noreturn]] void refuse(const char* what, const std::string& path, const std::string& why);

// What a file that is neither a regular file nor a folder nor a link is.
enum class SpecialFile { kPipe, kCharacterDevice, kBlockDevice, kSocket, kOther };

// What `kind` is, in words, as "a pipe (FIFO)".
const char* special_file_words(SpecialFile kind);

// What is at the name that the CSV would replace, as each platform finds it
// from the metadata alone, without following a link there. Each platform
// only gathers these facts; refuse_unreplaceable() alone decides on them, so
// that the same thing there is refused in the same words everywhere.
struct AtTheName {
  enum class What { kNothing, kFile, kFolder, kLink, kSpecial };
  What what = What::kNothing;
  SpecialFile special = SpecialFile::kOther;  // for kSpecial: which
  bool is_input = false;                      // it is the input file; for kLink, it leads to it
  // For kFile: why the user may not replace it, in the system's own code;
  // std::errc::permission_denied where its permissions (or its read-only
  // attribute) forbid writing it; empty where nothing does.
  std::error_code not_writable;
};

// Refuses what `at` describes at `path`, naming `path` (see refuse()): of a
// link, a folder, a special file, the input and a file that may not be
// written, the first that applies, in that order. A link is refused as a
// link whatever it leads to; a read-only input is named as the input. A
// reason not to write that is not a permission throws std::system_error
// with the system's words. Returns where nothing or a replaceable file is
// there.
void refuse_unreplaceable(const AtTheName& at, const std::string& path);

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
