// Failures of the system on demand, for the tests only: the test executable
// is linked so that the file layer's calls of the system pass through here
// first (fault_seam_win.cc wraps the import slots of the Win32 functions,
// fault_seam_linux.cc the C library's calls), while the program itself calls
// the system directly. Only calls on files in the folder being watched are
// counted and failed; everything else, and every call while nothing is
// watched, goes straight through.
#ifndef BRINDLECAST_TESTS_FAULT_SEAM_H_
#define BRINDLECAST_TESTS_FAULT_SEAM_H_

#include <string>
#include <vector>

namespace brindlecast::fault_seam {

// The steps of the file layer that can be made to fail, by the system call
// that makes them (Windows: CreateFileW, WriteFile, SetFileInformationByHandle,
// CloseHandle of a file opened for writing, MoveFileExW, ReplaceFileW,
// ReadFile of a file opened for reading; Linux: see fault_seam_linux.cc).
enum class Call { kCreate, kWrite, kSetInformation, kClose, kMove, kReplace, kRead };

// One call counted: which file it concerned (its path, or the path the
// handle was opened with).
struct Seen {
  Call call;
  std::string path;  // UTF-8, as the program passed it
};

// Starts watching the files inside `folder` (not the folder itself), with
// no failure set and nothing counted yet.
void watch(const std::string& folder);

// From now on, the `nth` call (counted from 1) of `call` on a watched file
// fails with `error` (a Windows error code, or an errno value) without
// reaching the system, and so does every later
// one where `lasting`. A failing ReplaceFileW leaves the files as Windows
// documents for that error (the replaced file deleted or renamed for
// ERROR_UNABLE_TO_MOVE_REPLACEMENT and _2 without a backup name); a failing
// CloseHandle closes the handle all the same.
void fail(Call call, int nth, unsigned long error, bool lasting);

// The calls on watched files since watch(), in order.
std::vector<Seen> seen();

// Stops watching; calls go straight through again.
void stop();

// For the two implementations: the failure that fail() set, and the rule
// that decides which calls it fails.
struct Plan {
  bool armed = false;
  Call call = Call::kCreate;
  int nth = 0;
  unsigned long error = 0;
  bool lasting = false;
};

// Adds `call` on `path` to `seen`; true when `plan` has this call fail.
inline bool count_call(const Plan& plan, std::vector<Seen>& seen, Call call,
                       const std::string& path) {
  seen.push_back({call, path});
  if (!plan.armed || call != plan.call)
    return false;
  int n = 0;
  for (const Seen& s : seen)
    n += s.call == call;
  return n == plan.nth || (plan.lasting && n > plan.nth);
}

}  // namespace brindlecast::fault_seam

#endif  // BRINDLECAST_TESTS_FAULT_SEAM_H_
