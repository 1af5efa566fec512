// Whole cycles with the system failing at each step of reading the input
// and of writing the CSV, through the test build's fault seam: every call
// of a step, every failure a disk or another program gives. Whatever fails,
// the cycle says so with the failure's cause, the output names keep what
// they held, the input keeps its bytes, nothing of the program's own stays
// in the folder, and the next cycle works. One table for both platforms:
// each failure has its code on each (none where the platform has no such
// failure), and the same expectations hold on both.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "dialogue/process_file.h"
#include "fault_seam.h"
#include "test_util.h"

using namespace brindlecast;
using fault_seam::Call;

namespace {

const std::string kCycleStart =
    "🔍 Brindlecast 250723.dist\n~ AI-generated code using Wrenhelm ~\n"
    "Enter the column number to extract (e.g. 1 for first column): ";
const std::string kInput = "v1\nv2\nv3\n";
const std::string kCsv = "v1\r\nv2\r\nv3\r\n";

std::string success(const std::string& path) {
  return kCycleStart + "📁 Output FIle: " + path +
         "\n📊 3rows × 1columns\n\n🔁 Ready for another file...\n\n";
}

// A failure of the system: its code on each platform (0 where it has none)
// and whether it means that another program holds the file.
struct Failure {
  const char* name;
  int posix;
  unsigned long windows;
  bool held;
};

#ifndef _WIN32
// Windows's codes, for the table's other column.
constexpr unsigned long ERROR_ACCESS_DENIED = 5, ERROR_WRITE_FAULT = 29, ERROR_CRC = 23,
                        ERROR_READ_FAULT = 30, ERROR_SHARING_VIOLATION = 32,
                        ERROR_LOCK_VIOLATION = 33, ERROR_HANDLE_DISK_FULL = 39,
                        ERROR_DISK_FULL = 112, ERROR_IO_DEVICE = 1117,
                        ERROR_UNABLE_TO_REMOVE_REPLACED = 1175,
                        ERROR_UNABLE_TO_MOVE_REPLACEMENT = 1176,
                        ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 = 1177;
#endif
#ifndef EDQUOT  // not among the C runtime's numbers on Windows
constexpr int EDQUOT = 122;
#endif

// At every step of writing.
const Failure kWriteFailures[] = {
    {"disk full", ENOSPC, ERROR_DISK_FULL, false},
    {"disk full for this handle (quota)", EDQUOT, ERROR_HANDLE_DISK_FULL, false},
    {"write fault", EIO, ERROR_WRITE_FAULT, false},
    {"I/O device error", EIO, ERROR_IO_DEVICE, false},
    {"access denied", EACCES, ERROR_ACCESS_DENIED, false},
    {"sharing violation", 0, ERROR_SHARING_VIOLATION, true},
    {"lock violation", 0, ERROR_LOCK_VIOLATION, true},
};
// At the replacement of the fallback, also.
const Failure kReplaceFailures[] = {
    {"replaced file not removable", 0, ERROR_UNABLE_TO_REMOVE_REPLACED, false},
    {"replacement not movable", 0, ERROR_UNABLE_TO_MOVE_REPLACEMENT, false},
    {"replacement not movable, replaced file renamed", 0, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
     false},
};
// At the input's read.
const Failure kReadFailures[] = {
    {"read fault", EIO, ERROR_READ_FAULT, false},
    {"data error (CRC)", EIO, ERROR_CRC, false},
};

// The failure's code on this platform; 0 where it has none.
unsigned long code(const Failure& f) {
#ifdef _WIN32
  return f.windows;
#else
  return static_cast<unsigned long>(f.posix);
#endif
}

// A step of writing, its call, and the verb of its failure's description.
struct Step {
  const char* name;
  Call call;
  const char* verb;
};
const Step kWriteSteps[] = {
    {"create", Call::kCreate, messages::kCannotCreate},
    {"write", Call::kWrite, messages::kCannotWrite},
    {"set information (deletion mark, permissions)", Call::kSetInformation,
     messages::kCannotCreate},
    {"close", Call::kClose, messages::kCannotClose},
    {"move into place", Call::kMove, messages::kCannotCreate},
    {"replace", Call::kReplace, messages::kCannotCreate},
};

// What is beside the input before the cycle, and where its CSV goes.
struct Before {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;
  const char* target;
};
const Before kBefores[] = {
    {"nothing beside the input", {}, "in_Col1.csv"},
    {"the last good result at the fallback name",
     {{"in_Col1.csv", "older\r\n"}, {"in_Col1-New.csv", "last good\r\n"}},
     "in_Col1-New.csv"},
};

// Every name in `folder` with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names_in(folder))
    files[name] = read_file(folder + TempDir::kSeparator + name);
  return files;
}

// A folder with the input and the files of `before`.
struct Scene {
  explicit Scene(const Before& before) : target(dir / before.target) {
    write_file(input, kInput);
    for (const auto& [name, bytes] : before.files)
      write_file(dir / name, bytes);
    was = snapshot(dir.path);
  }

  // One cycle on the input, column 1; what it printed.
  std::string cycle() const {
    std::istringstream in("1\n");
    std::ostringstream out;
    run_cycle(in, out, [this] { return input; });
    return printed(out);
  }

  TempDir dir;
  std::string input = dir / "in.txt";
  std::string target;
  std::map<std::string, std::string> was;
};

// The calls a fault-free cycle in `scene` makes, its folder left as it was.
std::vector<fault_seam::Seen> calls_of_a_cycle(const Before& before) {
  Scene scene(before);
  fault_seam::watch(scene.dir.path);
  EXPECT_EQ(scene.cycle(), success(scene.target));
  std::vector<fault_seam::Seen> seen = fault_seam::seen();
  fault_seam::stop();
  return seen;
}

int count(const std::vector<fault_seam::Seen>& seen, Call call) {
  int n = 0;
  for (const fault_seam::Seen& s : seen)
    n += s.call == call;
  return n;
}

// What every failed cycle must leave: the names as they were, and a next
// cycle that works.
void expect_kept_and_next_cycle_works(const Scene& scene) {
  EXPECT_EQ(snapshot(scene.dir.path), scene.was);
  EXPECT_EQ(scene.cycle(), success(scene.target));
  EXPECT_EQ(read_file(scene.target), kCsv);
}

// The system's text for `f`, after the program's words where another
// program holds the file.
std::string cause(const Failure& f) {
  std::string text = system_text(f.posix, f.windows);
  return f.held ? std::string(messages::kHeldByAnotherProgram) + ": " + text : text;
}

// Runs the cycle in `before`'s scene with `f` at the `n`th `step`, lasting;
// the cycle must fail with `step`'s description of `f`.
void expect_failure_told(const Before& before, const Step& step, int n, const Failure& f) {
  Scene scene(before);
  fault_seam::watch(scene.dir.path);
  fault_seam::fail(step.call, n, code(f), true);
  std::string report = scene.cycle();
  fault_seam::stop();
  EXPECT_EQ(report, kCycleStart + std::string(messages::kWriteFailed) +
                        messages::file_failure(step.verb, scene.target, cause(f)) + "\n");
  expect_kept_and_next_cycle_works(scene);
}

TEST(OutputFaults, EveryFailureAtEveryStepOfWritingIsToldAndKeepsTheFiles) {
  for (const Before& before : kBefores) {
    SCOPED_TRACE(before.name);
    const std::vector<fault_seam::Seen> seen = calls_of_a_cycle(before);
    bool fresh = before.files.empty();
    for (const Step& step : kWriteSteps) {
      SCOPED_TRACE(step.name);
      int calls = count(seen, step.call);
#ifdef _WIN32
      // The CSV's file is marked for deletion and the mark taken away: two
      // calls; the new name is moved to or the fallback replaced.
      bool expected = step.call == Call::kMove ? fresh : step.call != Call::kReplace || !fresh;
      EXPECT_EQ(calls > 0, expected) << calls << " calls";
      if (step.call == Call::kSetInformation) {
        EXPECT_EQ(calls, 2);
      }
#else
      // The unnamed file is given its name before it is closed (closing
      // reports nothing that writing did not on the file systems that make
      // such files); only a file with a hidden name is closed first.
      if (fresh && step.call == Call::kClose)
        continue;
#endif
      for (int n = 1; n <= calls; ++n) {
        if (seen.size() > 0 && step.call == Call::kCreate) {
          // The input's own opening is a failure of reading (below).
          int k = 0;
          bool input = false;
          for (const fault_seam::Seen& s : seen)
            if (s.call == Call::kCreate && ++k == n)
              input = s.path.ends_with("in.txt");
          if (input)
            continue;
        }
        SCOPED_TRACE("call " + std::to_string(n));
        for (const Failure& f : kWriteFailures) {
          SCOPED_TRACE(f.name);
          if (code(f) != 0)
            expect_failure_told(before, step, n, f);
        }
        if (step.call == Call::kReplace)
          for (const Failure& f : kReplaceFailures) {
            SCOPED_TRACE(f.name);
            if (code(f) != 0)
              expect_failure_told(before, step, n, f);
          }
      }
    }
  }
}

#ifdef _WIN32
TEST(OutputFaults, AFileHeldForAMomentIsWaitedFor) {
  // A virus scanner or an indexer holds a new or changed file for a moment:
  // the violation clears by itself, and the cycle succeeds.
  struct Case {
    const char* step;
    const Before& before;
    Call call;
    const char* of;  // the name whose call is failed
  };
  const Case cases[] = {
      {"the check of the fallback", kBefores[1], Call::kCreate, "in_Col1-New.csv"},
      {"the move into place", kBefores[0], Call::kMove, "in_Col1.csv"},
      {"the replacement", kBefores[1], Call::kReplace, "in_Col1-New.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    std::vector<fault_seam::Seen> seen = calls_of_a_cycle(c.before);
    int n = 0, k = 0;
    for (const fault_seam::Seen& s : seen)
      if (s.call == c.call && (++k, s.path.ends_with(c.of)) && n == 0)
        n = k;
    ASSERT_GT(n, 0);
    for (unsigned long error : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
      SCOPED_TRACE(error);
      Scene scene(c.before);
      fault_seam::watch(scene.dir.path);
      fault_seam::fail(c.call, n, error, false);
      std::string report = scene.cycle();
      fault_seam::stop();
      EXPECT_EQ(report, success(scene.target));
      EXPECT_EQ(read_file(scene.target), kCsv);
      std::map<std::string, std::string> now = scene.was;
      now[c.before.target] = kCsv;
      EXPECT_EQ(snapshot(scene.dir.path), now);
    }
  }
}

#endif

TEST(OutputFaults, AFailedReadOfTheInputIsToldAndWritesNothing) {
  const Before& before = kBefores[1];
  const std::vector<fault_seam::Seen> seen = calls_of_a_cycle(before);
  int reads = count(seen, Call::kRead);
  ASSERT_GT(reads, 0);
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    for (const Failure& f : kReadFailures) {
      SCOPED_TRACE(f.name);
      Scene scene(before);
      fault_seam::watch(scene.dir.path);
      fault_seam::fail(Call::kRead, n, code(f), true);
      std::string report = scene.cycle();
      fault_seam::stop();
      const std::string description =
          messages::file_failure(messages::kCannotRead, scene.input, cause(f)) + "\n";
      // The first pass's failure, or the second's.
      EXPECT_TRUE(report == kCycleStart + std::string(messages::kReadFailed) + description ||
                  report == kCycleStart + std::string(messages::kReadingFailed) + description)
          << report;
      expect_kept_and_next_cycle_works(scene);
    }
  }
}

}  // namespace
