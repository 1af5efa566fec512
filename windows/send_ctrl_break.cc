// A helper of the Windows end-to-end tests: presses Ctrl+Break for a running
// program, as the console does. Wine's consoles send no Ctrl+Break, and
// GenerateConsoleCtrlEvent reaches only processes on the caller's own
// console; so, as the system does on a key press, the system's control
// routine is started on a new thread of the program, given the event.
//
// Usage: send_ctrl_break <image name>, such as brindlecast.exe. Each line
// read from standard input presses Ctrl+Break once for the one process of
// that name that runs then, and "pressed" is written back: so the helper can
// be started ahead, and a press takes no more than the press itself. Ends
// at the end of its input with status 0, or at the first failure with
// status 2 and the reason, on standard output and standard error.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Says why a press failed, on standard output (where the test waits for
// the answer) and on standard error; returns the status to end with.
int fail(const std::string& why) {
  std::printf("send_ctrl_break: %s\n", why.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "send_ctrl_break: %s\n", why.c_str());
  return 2;
}

// The same for a failed call, with the system's error code.
int fail_call(const char* what) {
  return fail(std::string(what) + " (error " + std::to_string(GetLastError()) + ")");
}

// The processes whose image is named `name`.
std::vector<DWORD> processes_named(const wchar_t* name) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return found;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, name) == 0)
      found.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

// Presses Ctrl+Break for the one process named `name`; returns 0, or the
// status of the failure.
int press(const wchar_t* name) {
  std::vector<DWORD> found = processes_named(name);
  if (found.size() != 1)
    return fail(std::to_string(found.size()) + " processes of that name");
  // The routine is at the same address in every process: system libraries
  // are loaded at the same place in all of them.
  FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
  if (routine == nullptr)
    return fail_call("kernel32.dll has no CtrlRoutine");
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                   PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                               FALSE, found[0]);
  if (process == nullptr)
    return fail_call("cannot open the process");
  HANDLE thread = CreateRemoteThread(
      process, nullptr, 0,
      reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
      reinterpret_cast<void*>(static_cast<DWORD_PTR>(CTRL_BREAK_EVENT)), 0, nullptr);
  CloseHandle(process);
  if (thread == nullptr)
    return fail_call("cannot start the control routine in the process");
  CloseHandle(thread);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: send_ctrl_break <image name>\n");
    return 2;
  }
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (int status = press(argv[1]))
      return status;
    std::printf("pressed\n");
    std::fflush(stdout);
  }
  return 0;
}
