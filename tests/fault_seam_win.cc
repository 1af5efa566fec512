// The fault seam on Windows (see fault_seam.h). The test executable is
// linked with GNU ld's --wrap for the import slots of the wrapped functions
// (__imp_CreateFileW and so on, tests/CMakeLists.txt): every call that the
// program's code makes through such a slot comes here, and __real___imp_...
// is the system's own slot. Code outside the test executable never sees it.
#include "fault_seam.h"

#include <windows.h>

#include <cwctype>
#include <map>
#include <string>

#include "base/windows_api.h"

namespace brindlecast::fault_seam {

namespace {

using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using SetInformationFn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using MoveFileExFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
using ReplaceFileFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);

}  // namespace

}  // namespace brindlecast::fault_seam

using namespace brindlecast::fault_seam;

// The system's own import slots, as the linker names them under --wrap.
extern "C" {
extern CreateFileFn __real___imp_CreateFileW;
extern WriteFileFn __real___imp_WriteFile;
extern ReadFileFn __real___imp_ReadFile;
extern SetInformationFn __real___imp_SetFileInformationByHandle;
extern CloseHandleFn __real___imp_CloseHandle;
extern MoveFileExFn __real___imp_MoveFileExW;
extern ReplaceFileFn __real___imp_ReplaceFileW;
}

namespace brindlecast::fault_seam {

namespace {

struct Opened {
  std::string path;
  bool writes;
};

struct State {
  bool watching = false;
  std::wstring folder;  // normalized, ending in a backslash
  std::vector<Seen> seen;
  std::map<HANDLE, Opened> handles;
  Plan plan;
};

// The calls come from any thread; the lock is the system's own, so that
// taking it calls nothing that is wrapped here.
SRWLOCK g_lock = SRWLOCK_INIT;
State g_state;

struct Locked {
  Locked() { AcquireSRWLockExclusive(&g_lock); }
  ~Locked() { ReleaseSRWLockExclusive(&g_lock); }
};

// A path as compared: without the extended-length prefix, backslashes
// only, lower case.
std::wstring normalized(const wchar_t* path) {
  std::wstring p = path != nullptr ? path : L"";
  if (p.rfind(L"\\\\?\\", 0) == 0)
    p.erase(0, 4);
  for (wchar_t& c : p)
    c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  return p;
}

bool watched(const wchar_t* path) {
  return g_state.watching && normalized(path).rfind(g_state.folder, 0) == 0;
}

// Counts a call on a watched file; true when it is to fail.
bool count(Call call, const std::string& path) {
  return count_call(g_state.plan, g_state.seen, call, path);
}

// The handle's watched file, or null.
const Opened* opened(HANDLE h) {
  auto it = g_state.handles.find(h);
  return g_state.watching && it != g_state.handles.end() ? &it->second : nullptr;
}

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
  bool fails = false;
  {
    Locked lock;
    if (watched(path))
      fails = count(Call::kCreate, wide_to_utf8(path));
  }
  if (fails) {
    SetLastError(g_state.plan.error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = __real___imp_CreateFileW(path, access, share, security, disposition, flags, model);
  DWORD error = GetLastError();
  if (h != INVALID_HANDLE_VALUE) {
    Locked lock;
    if (watched(path))
      g_state.handles[h] = {wide_to_utf8(path), (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0};
  }
  SetLastError(error);
  return h;
}

// Whether the call `call` on handle `h` is to fail: counted only for a
// watched file opened for writing (`writes`) or for reading.
bool fails_on(HANDLE h, Call call, bool writes) {
  Locked lock;
  const Opened* file = opened(h);
  return file != nullptr && file->writes == writes && count(call, file->path);
}

BOOL WINAPI write_file(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED o) {
  if (fails_on(h, Call::kWrite, true)) {
    SetLastError(g_state.plan.error);
    return FALSE;
  }
  return __real___imp_WriteFile(h, data, size, written, o);
}

BOOL WINAPI read_file(HANDLE h, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED o) {
  if (fails_on(h, Call::kRead, false)) {
    SetLastError(g_state.plan.error);
    return FALSE;
  }
  return __real___imp_ReadFile(h, data, size, read, o);
}

BOOL WINAPI set_information(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  bool fails;
  {
    Locked lock;
    const Opened* file = opened(h);
    fails = file != nullptr && count(Call::kSetInformation, file->path);
  }
  if (fails) {
    SetLastError(g_state.plan.error);
    return FALSE;
  }
  return __real___imp_SetFileInformationByHandle(h, kind, info, size);
}

BOOL WINAPI close_handle(HANDLE h) {
  bool fails = fails_on(h, Call::kClose, true);
  {
    Locked lock;
    g_state.handles.erase(h);
  }
  BOOL closed = __real___imp_CloseHandle(h);
  if (fails) {
    SetLastError(g_state.plan.error);
    return FALSE;
  }
  return closed;
}

BOOL WINAPI move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
  bool fails = false;
  {
    Locked lock;
    if (watched(from) || watched(to))
      fails = count(Call::kMove, wide_to_utf8(to));
  }
  if (fails) {
    SetLastError(g_state.plan.error);
    return FALSE;
  }
  return __real___imp_MoveFileExW(from, to, flags);
}

BOOL WINAPI replace_file(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                         LPVOID exclude, LPVOID reserved) {
  bool fails = false;
  {
    Locked lock;
    if (watched(replaced) || watched(replacement))
      fails = count(Call::kReplace, wide_to_utf8(replaced));
  }
  if (!fails)
    return __real___imp_ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
  // What Windows documents for these failures, done for real.
  DWORD error = g_state.plan.error;
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && backup == nullptr) {
    DeleteFileW(replaced);
  } else if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    std::wstring elsewhere = backup != nullptr ? backup : std::wstring(replaced) + L".replaced";
    __real___imp_MoveFileExW(replaced, elsewhere.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  SetLastError(error);
  return FALSE;
}

}  // namespace

void watch(const std::string& folder) {
  Locked lock;
  g_state = State{};
  g_state.watching = true;
  g_state.folder = normalized(utf8_to_wide(folder).c_str());
  if (g_state.folder.empty() || g_state.folder.back() != L'\\')
    g_state.folder += L'\\';
}

void fail(Call call, int nth, unsigned long error, bool lasting) {
  Locked lock;
  g_state.plan = Plan{true, call, nth, error, lasting};
}

std::vector<Seen> seen() {
  Locked lock;
  return g_state.seen;
}

void stop() {
  Locked lock;
  g_state = State{};
}

}  // namespace brindlecast::fault_seam

// The slots that the program's calls go through in the test executable.
extern "C" {
CreateFileFn __wrap___imp_CreateFileW = brindlecast::fault_seam::create_file;
WriteFileFn __wrap___imp_WriteFile = brindlecast::fault_seam::write_file;
ReadFileFn __wrap___imp_ReadFile = brindlecast::fault_seam::read_file;
SetInformationFn __wrap___imp_SetFileInformationByHandle = brindlecast::fault_seam::set_information;
CloseHandleFn __wrap___imp_CloseHandle = brindlecast::fault_seam::close_handle;
MoveFileExFn __wrap___imp_MoveFileExW = brindlecast::fault_seam::move_file;
ReplaceFileFn __wrap___imp_ReplaceFileW = brindlecast::fault_seam::replace_file;
}
