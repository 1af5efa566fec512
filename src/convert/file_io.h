// Files on disk, by UTF-8 path. Every failure throws std::system_error whose
// text is the system's own description, naming the path; a file refused by
// the checks below throws std::runtime_error, naming the path and why.
#ifndef BRINDLECAST_CONVERT_FILE_IO_H_
#define BRINDLECAST_CONVERT_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace brindlecast {

struct OutputFile;

// Which file an opened file is: its device and inode, or its volume and
// file ID. Two paths name the same file when their identities are equal.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An open file or folder of the system, owned: a descriptor on Linux, a
// HANDLE on Windows (file_io_linux.cc and file_io_win.cc close it). It is
// closed when its owner goes, also when a failure or an interrupt passes
// through; move-only, so that exactly one owner closes it. Only the file
// layer makes and uses them: the types below keep theirs private.
class FileHandle {
 public:
  static constexpr std::intptr_t kNone = -1;  // -1, or INVALID_HANDLE_VALUE

  FileHandle() = default;
  // Takes `native` over (kNone for nothing).
  explicit FileHandle(std::intptr_t native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.release();
    }
    return *this;
  }
  // Closes it, where close() has not; a failure to close is not told.
  ~FileHandle() { close(); }

  bool is_open() const { return native_ != kNone; }
  std::intptr_t native() const { return native_; }
  // Closes it now and holds nothing after; false with the system's error
  // (errno, GetLastError) where closing failed. True where it held nothing.
  bool close();
  // Holds nothing after; the caller owns what it held.
  std::intptr_t release() {
    std::intptr_t native = native_;
    native_ = kNone;
    return native;
  }

 private:
  std::intptr_t native_ = kNone;
};

// The folder that holds the input, held open for one cycle, so that the CSV
// goes where the input is. What holding it means differs:
// - Linux: the input is opened in it, and the CSV is created, named and
//   removed in it through this handle, never through the folder's path
//   again: a folder renamed or replaced meanwhile (by a link to another
//   one, say) redirects neither.
// - Windows: the handle pins the folder (and the folders above it) against
//   renaming and removal while it is held; every step goes by path, which
//   therefore still leads into it. (Wine does not pin it.)
struct Folder {
  // Opens the folder of `file_path`: its directory part by the platform's
  // path rules, or the current folder where it has none. Throws on failure
  // as a failure to open `file_path`.
  explicit Folder(const std::string& file_path);
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string path;  // the directory part, as paths in it are shown

 private:
  friend struct InputFile;
  friend struct OutputFile;
  friend void check_replaceable(const Folder&, const std::string&, const FileIdentity*);
  friend bool path_exists(const Folder&, const std::string&);
  friend void check_name_length(const Folder&, const std::string&);
  friend std::string present_path(const Folder&, const std::string&);
  friend bool place_new(OutputFile&, const std::string&);
  friend void place_over(OutputFile&, const std::string&);

  // A second hold of the folder `other` holds, for as long as it lives.
  Folder(const Folder& other, FileHandle handle) : path(other.path), handle_(std::move(handle)) {}

  FileHandle handle_;
};

// A file open for reading. Closed by close() or, at the latest, when it goes
// out of scope (also when a failure or an interrupt passes through).
struct InputFile {
  // Opens the regular file `path` names in `folder` (its final component;
  // a link there is followed). Anything else is refused before a byte of
  // it is read: a folder, and what cannot be read twice (a pipe, a device,
  // a socket). Opening never waits for a writer; it ends with Interrupted
  // on Ctrl+C. Throws on failure, naming `path`.
  InputFile(const Folder& folder, const std::string& path);
  // The same in a folder of its own, held only while opening.
  explicit InputFile(const std::string& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `capacity` bytes; returns 0 only at the end of the file.
  size_t read(char* buffer, size_t capacity);
  // Goes back to the start of the file, so that it is read again: the very
  // file that was opened, whatever has become of its path meanwhile.
  void rewind();
  // Closes the file; a failure to close throws.
  void close();

  std::string path;
  FileIdentity identity;  // of the file opened, read when it was opened

 private:
  friend uint64_t input_size(const InputFile&);

  FileHandle handle_;
};

// The CSV while it is written, unbuffered: callers buffer. It is a new file
// of its own in `folder`: unnamed where the file system allows it,
// otherwise under a hidden name of its own, created exclusively. It holds
// the folder itself as long as it lives (a second hold of it), whatever
// becomes of the Folder it was made in. Nothing at `target` is touched until
// the complete file is put in place by place_new or place_over; until then
// a failure, an interrupt, going out of scope or a signal that ends the
// program removes it, and nothing of it remains. On Windows it is marked for
// deletion from its creation until it is put in place, so that the system
// removes it also when the process is ended from outside (TerminateProcess).
// Failures name `target`; where another program holds a file (a sharing or
// lock violation), their description says so in the program's words.
struct OutputFile {
  // Creates the file for `target`, a path in `folder`. Ends with
  // Interrupted on Ctrl+C. Throws on failure.
  OutputFile(const Folder& folder, const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all `size` bytes or throws.
  void write(const char* data, size_t size);
  // Closes the file and removes it, unless it was put in place. Returns ""
  // when nothing of it remains, else which file was left and why, in words.
  std::string discard();

  std::string path;  // the target, as failures name it

 private:
  friend bool place_new(OutputFile&, const std::string&);
  friend void place_over(OutputFile&, const std::string&);

  Folder folder_;            // the folder it is made in, held again
  FileHandle handle_;        // open until the file is put in place
  std::string hidden_name_;  // its name in the folder while it has one, else empty
};

// Checks what is at `path` (in `folder`) before place_over replaces it,
// from its metadata alone: nothing is opened, so neither a device nor the
// input is touched. Nothing there, or a regular file that the user may
// write (also where the user's rights would override that: root; on
// Windows the read-only attribute) and that is not the file `input` (when
// given) passes. A link there is refused, not followed (a symbolic link on
// Linux, a reparse point on Windows), and so is anything but a regular
// file. Throws on a refusal or failure, naming `path`; a refusal is decided
// and worded alike on every platform.
void check_replaceable(const Folder& folder, const std::string& path, const FileIdentity* input);

// Completes `file` (a failure to close it throws) and gives it the name
// `path` in its folder, but only where nothing is at that moment: returns
// false, with the file still unplaced, when something is. Where the file
// system can neither rename without replacing nor link, the name is first
// reserved by creating it exclusively, and a signal that ends the program
// before the file is renamed onto it removes the reservation too. On
// Windows, a file that another program holds (a virus scanner's look at a
// new file) is waited for, about a second in all, before the failure is
// told; Ctrl+C ends the wait (Interrupted). check_replaceable and
// place_over wait so too.
bool place_new(OutputFile& file, const std::string& path);

// Completes `file` and puts it at `path` in its folder in one step, in place
// of what is there: a file there is replaced as a name, so a link is
// replaced rather than followed and the other names of a file there keep
// their bytes. The new file takes the permissions of the file it replaces
// (on Windows also its attributes: hidden, system, not indexed, with the
// archive bit set; and its access list); on Linux, where the file system
// cannot set modes (ENOSYS, EPERM, EOPNOTSUPP), it is put in place without
// them. Every outcome keeps the old file's bytes at `path` or puts the new
// file there whole (on Windows the old file passes through a backup name of
// the program's own, from which a failed replacement moves it back). On
// Linux the file replaced is freed on another thread, after the call has
// returned.
void place_over(OutputFile& file, const std::string& path);

// False only when nothing is at `path` in `folder`: a path whose existence
// cannot be determined counts as taken.
bool path_exists(const Folder& folder, const std::string& path);

// Throws, as the creation of `path` in `folder` would fail, when its final
// component is longer than the folder's file system allows.
void check_name_length(const Folder& folder, const std::string& path);

// Where `path`, a file in `folder`, is now: `path` itself while the
// folder's path still names the held folder; else the folder's present
// path and the name, as the system tells it and only where that path leads
// back to the held folder. Throws where it cannot tell: the folder was
// moved beyond the longest path the system resolves, or removed.
std::string present_path(const Folder& folder, const std::string& path);

// The size of the open `file` in bytes as the system states it now; 0 when
// it cannot be had (it only tells how far reading has come).
uint64_t input_size(const InputFile& file);

}  // namespace brindlecast

#endif  // BRINDLECAST_CONVERT_FILE_IO_H_
