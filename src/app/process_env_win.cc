#include "app/process_env.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/messages.h"
#include "base/windows_api.h"
#include "convert/path_rules.h"

namespace brindlecast {

namespace {

std::wstring module_file_name() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0)
      throw_windows_error(GetLastError(), messages::kCannotGetExecutable);
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

// The path with symbolic links and junctions resolved, or "" when the
// system cannot tell.
std::wstring final_path(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return L"";
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= final.size()) {
    final.resize(n);
    n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= final.size())
    return L"";
  final.resize(n);
  return final;
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share".
std::wstring without_extended_prefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
    return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0)
    return path.substr(4);
  return path;
}

// The 8.3 form of `path` where the file system keeps short names.
std::wstring short_form(const std::wstring& path) {
  DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0)
    return path;
  std::wstring short_path(n, L'\0');
  n = GetShortPathNameW(path.c_str(), short_path.data(), n);
  if (n == 0 || n >= short_path.size())
    return path;
  short_path.resize(n);
  return short_path;
}

}  // namespace

std::string executable_directory() {
  std::wstring path = module_file_name();
  std::wstring resolved = final_path(path);
  if (!resolved.empty())
    path = resolved;
  // The folder keeps the root of a drive ("C:\\") or of a share.
  std::string folder = split_native_path(wide_to_utf8(without_extended_prefix(path))).folder;
  return wide_to_utf8(short_form(utf8_to_wide(folder)));
}

void set_environment_variable(const char* name, const std::string& value) {
  // Through the C runtime, which updates both its own copy of the
  // environment (the one Tcl reads) and the process's.
  errno_t err = _wputenv_s(utf8_to_wide(name).c_str(), utf8_to_wide(value).c_str());
  if (err != 0)
    throw std::system_error(err, std::generic_category(), messages::cannot_set(name));
}

}  // namespace brindlecast
