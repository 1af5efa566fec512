// A file that lives in memory (on /dev/shm where there is one) under a
// real name, so that the code that opens files by path can read and write
// it without touching the disk. It is a plain file, not a link to one (as
// /proc/self/fd/N would be), since outputs are opened without following
// links. The name is removed when the process exits normally.
#ifndef BRINDLECAST_FUZZ_MEMORY_FILE_H_
#define BRINDLECAST_FUZZ_MEMORY_FILE_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace brindlecast {

struct MemoryFile {
  int fd = -1;
  std::string path;  // opening it opens the same file as `fd`
};

inline MemoryFile make_memory_file(const char* name) {
  static std::vector<std::string> made;
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(folder) + "/brindlecast-fuzz-" + name + "-XXXXXX";
  MemoryFile file;
  file.fd = mkstemp(pattern.data());
  if (file.fd < 0) {
    std::perror("mkstemp");
    std::abort();
  }
  file.path = pattern;
  if (made.empty())
    std::atexit([] {
      for (const std::string& path : made)
        unlink(path.c_str());
    });
  made.push_back(file.path);
  return file;
}

// Replaces the whole content with `bytes`.
inline void set_content(const MemoryFile& file, std::string_view bytes) {
  if (ftruncate(file.fd, 0) != 0)
    std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0)
      std::abort();
    done += static_cast<size_t>(n);
  }
}

}  // namespace brindlecast

#endif  // BRINDLECAST_FUZZ_MEMORY_FILE_H_
