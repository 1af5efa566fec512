// Files on disk, by UTF-8 path. Every failure throws std::system_error whose
// text is the system's own description, naming the path.
#ifndef BRINDLECAST_CONVERT_FILE_IO_H_
#define BRINDLECAST_CONVERT_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

// A file open for reading. Closed by close() or, at the latest, when it goes
// out of scope (also when a failure or an interrupt passes through).
struct InputFile {
  explicit InputFile(const std::string& path);  // opens; throws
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
  explicit OutputFile(const std::string& path);  // creates or truncates; throws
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
