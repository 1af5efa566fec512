// A file that lives in memory (memfd) but has a path, so that the code that
// opens files by path can read and write it without touching the disk.
#ifndef BRINDLECAST_FUZZ_MEMORY_FILE_H_
#define BRINDLECAST_FUZZ_MEMORY_FILE_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

struct MemoryFile {
  int fd = -1;
  std::string path;  // "/proc/self/fd/<fd>": opening it opens the same file
};

inline MemoryFile make_memory_file(const char* name) {
  MemoryFile file;
  file.fd = memfd_create(name, MFD_CLOEXEC);
  if (file.fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return file;
}

// Replaces the whole content with `bytes`.
inline void set_content(const MemoryFile& file, std::string_view bytes) {
  if (ftruncate(file.fd, 0) != 0)
    std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(file.fd, bytes.data() + done, bytes.size() - done,
                       static_cast<off_t>(done));
    if (n <= 0)
      std::abort();
    done += static_cast<size_t>(n);
  }
}

#endif  // BRINDLECAST_FUZZ_MEMORY_FILE_H_
