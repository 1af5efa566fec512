// Files on disk, by UTF-8 path. Every failure throws std::system_error whose
// text is the system's own description, naming the path; a file refused by
// the checks below throws std::runtime_error, naming the path and why.
#ifndef BRINDLECAST_CONVERT_FILE_IO_H_
#define BRINDLECAST_CONVERT_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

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
  // Closes the file; a failure to close throws.
  void close();

  std::string path;
  std::intptr_t handle;
};

// A file created (or emptied) for writing, unbuffered: callers buffer.
struct OutputFile {
  // Creates the file at `path`, or empties the regular file already there.
  // The checks are made on the opened file itself, before it is emptied, so
  // that a change at the path meanwhile cannot defeat them: a link at `path`
  // is not followed (a symbolic link on POSIX, a reparse point on Windows);
  // anything but a regular file is refused without waiting for a reader;
  // a file without write permission for the user is refused also when the
  // user's rights would override that (root; on Windows the read-only
  // attribute); and the file that `protected_path` names, when given, is
  // never opened for writing (the same device and inode, or volume and file
  // ID). Ends with Interrupted on Ctrl+C. Throws on failure.
  explicit OutputFile(const std::string& path, const std::string& protected_path = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all `size` bytes or throws.
  void write(const char* data, size_t size);
  // Closes the file; a failure to close throws.
  void close();

  std::string path;
  std::intptr_t handle;
};

// True when a file, folder or anything else exists at `path`. A path whose
// existence cannot be determined counts as free.
bool path_exists(const std::string& path);

#endif  // BRINDLECAST_CONVERT_FILE_IO_H_
