// Files on disk, by UTF-8 path. Every failure throws std::system_error whose
// text is the system's own description, naming the path; a file refused by
// the checks below throws std::runtime_error, naming the path and why.
#ifndef BRINDLECAST_CONVERT_FILE_IO_H_
#define BRINDLECAST_CONVERT_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Which file an opened file is: its device and inode, or its volume and
// file ID. Two paths name the same file when their identities are equal.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file open for reading. Closed by close() or, at the latest, when it goes
// out of scope (also when a failure or an interrupt passes through).
struct InputFile {
  // Opens a regular file (links are followed). Anything else is refused
  // before a byte of it is read: a folder, and what cannot be read twice
  // (a pipe, a device, a socket). Opening never waits for a writer; it ends
  // with Interrupted on Ctrl+C. Throws on failure.
  explicit InputFile(const std::string& path);
  ~InputFile();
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
  std::intptr_t handle;
  FileIdentity identity;  // of the file opened, read when it was opened
};

// The CSV while it is written, unbuffered: callers buffer. It is a new file
// of its own in the folder of `target`: unnamed where the file system allows
// it, otherwise under a hidden name of its own, created exclusively. Nothing
// at `target` is touched until the complete file is put in place by
// place_new or place_over; until then a failure, an interrupt or going out
// of scope removes it, and nothing of it remains. Failures name `target`.
struct OutputFile {
  // Creates the file. Ends with Interrupted on Ctrl+C. Throws on failure.
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all `size` bytes or throws.
  void write(const char* data, size_t size);

  std::string path;       // the target, as failures name it
  std::intptr_t handle;   // open until the file is put in place
  std::string temp_path;  // the hidden name while it has one, else empty
};

// Checks what is at `path` before place_over replaces it, on the opened file
// itself, so that a change at the path meanwhile cannot defeat the checks:
// nothing there, or a regular file with write permission for the user (also
// where the user's rights would override that: root; on Windows the
// read-only attribute) that is not the file `input` (when given) passes. A
// link there is refused, not followed (a symbolic link on POSIX, a reparse
// point on Windows); anything but a regular file is refused without waiting
// for a reader. Ends with Interrupted on Ctrl+C. Throws on a refusal or
// failure, naming `path`.
void check_replaceable(const std::string& path, const FileIdentity* input);

// Completes `file` (a failure to close it throws) and gives it the name
// `path`, but only where nothing is at that moment: returns false, with the
// file still unplaced, when something is.
bool place_new(OutputFile& file, const std::string& path);

// Completes `file` and puts it at `path` in one step, in place of what is
// there: a file there is replaced as a name, so a link is replaced rather
// than followed and the other names of a file there keep their bytes.
void place_over(OutputFile& file, const std::string& path);

// False only when nothing is at `path`: a path whose existence cannot be
// determined counts as taken.
bool path_exists(const std::string& path);

// The size of the open `file` in bytes as the system states it now; 0 when
// it cannot be had (it only tells how far reading has come).
uint64_t input_size(const InputFile& file);

#endif  // BRINDLECAST_CONVERT_FILE_IO_H_
