// Putting the CSV in place on Linux: never through what is at the
// fallback name, and never at a name whose state is unknown.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/file_io.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

TEST(FileIoLinux, TheFallbackIsReplacedAsANameNeverWrittenThrough) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  const std::string other = dir / "other.txt";
  write_file(other, "other bytes");
  // A hard link: the file's other name keeps its bytes.
  ASSERT_EQ(link(other.c_str(), fallback.c_str()), 0);
  const Folder folder(fallback);
  check_replaceable(folder, fallback, nullptr);
  OutputFile out(folder, fallback);
  out.write("csv", 3);
  place_over(out, fallback);
  EXPECT_EQ(read_file(fallback), "csv");
  EXPECT_EQ(read_file(other), "other bytes");
  // The file that was read is refused, whatever its name now.
  const FileIdentity read_from = InputFile(other).identity;
  ASSERT_EQ(unlink(fallback.c_str()), 0);
  ASSERT_EQ(link(other.c_str(), fallback.c_str()), 0);
  ASSERT_EQ(rename(other.c_str(), (dir / "moved.txt").c_str()), 0);
  try {
    check_replaceable(folder, fallback, &read_from);
    ADD_FAILURE() << "the input was not refused";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot create " + fallback + ": it is the input file, which would be overwritten");
  }
}

// Whether this process has the file `held` (by its identity) open, even
// once it has no name any more.
bool holds_open(const struct stat& held) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat st;
    if (stat(entry.path().c_str(), &st) == 0 && st.st_dev == held.st_dev &&
        st.st_ino == held.st_ino)
      return true;
  }
  return false;
}

// The file replaced is held across the rename and closed on another thread,
// so that freeing it does not hold up the cycle: it must still be closed.
TEST(FileIoLinux, TheFileReplacedIsLetGoOfAfterwards) {
  TempDir dir;
  const std::string path = dir / "in_Col1-New.csv";
  write_file(path, "old bytes");
  struct stat old;
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  {
    const Folder folder(path);
    OutputFile out(folder, path);
    out.write("csv", 3);
    place_over(out, path);
  }
  EXPECT_EQ(read_file(path), "csv");
  for (int i = 0; i < 1000 && holds_open(old); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(holds_open(old));
}

TEST(FileIoLinux, AnUnknownStateOfTheFirstNameCountsAsTaken) {
  TempDir dir;
  const Folder folder(dir / "x.csv");
  EXPECT_FALSE(path_exists(folder, dir / "missing.csv"));
  write_file(dir / "file", "x");
  EXPECT_TRUE(path_exists(folder, dir / "file"));
  // A folder that cannot be searched: whether the name is taken is unknown
  // (root searches it all the same).
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir / "closed");
    const Folder closed(dir / "closed/x.csv");
    chmod((dir / "closed").c_str(), 0);
    EXPECT_TRUE(path_exists(closed, dir / "closed/x.csv"));
    chmod((dir / "closed").c_str(), 0700);
  }
}

TEST(FileIoLinux, ReplacingTheFallbackKeepsItsPermissions) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  for (mode_t mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    write_file(fallback, "older");
    ASSERT_EQ(chmod(fallback.c_str(), mode), 0);
    const Folder folder(fallback);
    OutputFile out(folder, fallback);
    out.write("csv", 3);
    place_over(out, fallback);
    struct stat st;
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
    EXPECT_EQ(read_file(fallback), "csv");
  }
}

TEST(FileIoLinux, TheFallbackIsCheckedWithoutBeingOpened) {
  // Whoever watches the file sees no open, let alone one for writing.
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  write_file(fallback, "older");
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fallback.c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
  check_replaceable(Folder(fallback), fallback, nullptr);
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1);  // nothing to read
  EXPECT_EQ(errno, EAGAIN);
  close(watch);
}

TEST(FileIoLinux, ASocketIsNamedAsASocket) {
  TempDir dir;
  const std::string path = dir / "in.sock";
  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  try {
    InputFile in(path);
    ADD_FAILURE() << "a socket was opened";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read " + path +
                                         ": not a regular file but a socket, which cannot be "
                                         "read twice");
  }
  close(server);
}

TEST(FileIoLinux, ANameTooLongForTheFolderIsToldBeforeAnythingIsWritten) {
  TempDir dir;
  const Folder folder(dir / "x");
  check_name_length(folder, dir / std::string(255, 'n'));
  try {
    check_name_length(folder, dir / std::string(256, 'n'));
    ADD_FAILURE() << "a name of 256 bytes passed";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENAMETOOLONG);
  }
}

// The folder is renamed while the CSV is written, and a link to another
// folder is put in its place: the CSV still goes into the folder it was
// begun in, never through the link, and the report says where that is now.
TEST(FileIoLinux, AFolderSwappedForALinkRedirectsNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  std::filesystem::create_directory(dir / "victim");
  // In the victim folder, names that a redirected CSV would take.
  write_file(dir / "victim/in_Col1-New.csv", "victim's");
  ASSERT_EQ(chmod((dir / "victim/in_Col1-New.csv").c_str(), 0444), 0);
  write_file(dir / "data/in_Col1.csv", "taken");  // so that the fallback is used too
  struct Case {
    const char* name;
    bool fallback;
  };
  for (Case c : {Case{"first name", false}, Case{"fallback", true}}) {
    SCOPED_TRACE(c.name);
    const std::string first = dir / "data/in_Col2.csv";
    const std::string fallback = dir / "data/in_Col1-New.csv";
    const std::string path = c.fallback ? fallback : first;
    const Folder folder(path);
    OutputFile out(folder, path);
    out.write("csv", 3);
    std::filesystem::rename(dir / "data", dir / "moved");
    std::filesystem::create_directory_symlink(dir / "victim", dir / "data");
    if (c.fallback) {
      check_replaceable(folder, path, nullptr);
      place_over(out, path);
    } else {
      ASSERT_TRUE(place_new(out, path));
    }
    const std::string name = std::filesystem::path(path).filename();
    EXPECT_EQ(read_file(dir / ("moved/" + name)), "csv");
    EXPECT_EQ(present_path(folder, path), dir / ("moved/" + name));
    EXPECT_EQ(names_in(dir / "victim"), std::vector<std::string>{"in_Col1-New.csv"});
    EXPECT_EQ(read_file(dir / "victim/in_Col1-New.csv"), "victim's");
    std::filesystem::remove(dir / "data");
    std::filesystem::rename(dir / "moved", dir / "data");
    EXPECT_EQ(present_path(folder, path), path);  // back where it was
  }
}

// A folder removed once the CSV is in it has no path at all: the kernel's
// name for it (its last path and " (deleted)") is no path to show.
TEST(FileIoLinux, ACsvWhoseFolderWasRemovedHasNoPresentPath) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  const std::string path = dir / "data/in_Col1.csv";
  const Folder folder(path);
  OutputFile out(folder, path);
  out.write("csv", 3);
  ASSERT_TRUE(place_new(out, path));
  std::filesystem::remove_all(dir / "data");
  EXPECT_THROW(present_path(folder, path), std::exception);
}

// How many descriptors this process has open.
size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n - 1;  // the iterator's own
}

// Whatever a step of the file layer opens is closed when the step ends,
// also where it fails or is refused after opening, and a CSV's second hold
// of its folder goes with the CSV. (The file replaced is closed on another
// thread: waited for, as above.)
TEST(FileIoLinux, NothingOpenedOutlivesItsStep) {
  TempDir dir;
  const std::string input = dir / "in.txt", first = dir / "in_Col1.csv";
  const std::string fallback = dir / "in_Col1-New.csv", fifo = dir / "in.fifo";
  write_file(input, "a\n");
  write_file(fallback, "older");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const size_t before = open_descriptors();
  struct Case {
    const char* name;
    void (*step)(const std::string& dir);
  };
  const Case cases[] = {
      {"input read and closed", [](auto& d) { InputFile(d + "/in.txt").close(); }},
      {"input left open", [](auto& d) { InputFile in(d + "/in.txt"); }},
      {"a folder refused", [](auto& d) { InputFile in(d + "/folder"); }},
      {"a pipe refused", [](auto& d) { InputFile in(d + "/in.fifo"); }},
      {"nothing to open", [](auto& d) { InputFile in(d + "/missing.txt"); }},
      {"a CSV abandoned",
       [](auto& d) {
         OutputFile out(Folder(d + "/in_Col1.csv"), d + "/in_Col1.csv");
         out.write("x", 1);
       }},
      {"a CSV put in place",
       [](auto& d) {
         const Folder folder(d + "/in_Col1.csv");
         OutputFile out(folder, d + "/in_Col1.csv");
         place_new(out, d + "/in_Col1.csv");
       }},
      {"a CSV put over another",
       [](auto& d) {
         const Folder folder(d + "/in_Col1-New.csv");
         OutputFile out(folder, d + "/in_Col1-New.csv");
         place_over(out, d + "/in_Col1-New.csv");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.step(dir.path);
    } catch (const std::exception&) {
      // Refusals and failures are what some steps are here for.
    }
    for (int i = 0; i < 1000 && open_descriptors() != before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(open_descriptors(), before);
  }
  EXPECT_EQ(read_file(first), "");
}

}  // namespace
