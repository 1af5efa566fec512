// The process environment on Windows: the executable's folder as the toolkit
// gets it, and variables that the toolkit really reads.
#include <gtest/gtest.h>
#include <tcl.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/process_env.h"
#include "base/windows_api.h"

using namespace brindlecast;

namespace {

std::wstring long_form(const std::wstring& path) {
  wchar_t buffer[32768];
  DWORD n = GetLongPathNameW(path.c_str(), buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : L"";
}

TEST(ProcessEnvWin, ExecutableDirectoryIsTheShortFormOfTheModuleFolder) {
  std::string dir = executable_directory();
  std::wstring wide = utf8_to_wide(dir);
  ASSERT_FALSE(wide.empty());
  EXPECT_NE(wide.rfind(L"\\\\?\\", 0), 0u) << dir;
  EXPECT_NE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << dir;

  wchar_t module[32768];
  DWORD n = GetModuleFileNameW(nullptr, module, 32768);
  ASSERT_GT(n, 0u);
  std::wstring module_dir(module, n);
  module_dir.resize(module_dir.find_last_of(L"\\/"));
  // The same folder; where the file system has short names, in that form.
  EXPECT_EQ(
      CompareStringOrdinal(long_form(wide).c_str(), -1, long_form(module_dir).c_str(), -1, TRUE),
      CSTR_EQUAL)
      << dir;
  wchar_t short_form[32768];
  n = GetShortPathNameW(module_dir.c_str(), short_form, 32768);
  if (n > 0 && n < 32768) {
    EXPECT_EQ(wide, std::wstring(short_form, n));
  }
}

TEST(ProcessEnvWin, VariableIsReplacedWhereTclLooksForIt) {
  const char* name = "BRINDLECAST_TEST_LIBRARY";
  SetEnvironmentVariableW(L"BRINDLECAST_TEST_LIBRARY", L"inherited");
  _wputenv_s(L"BRINDLECAST_TEST_LIBRARY", L"inherited");
  const std::string value = "C:\\Program Files\\Br\xC3\xAFndlecast\\tcl";  // ï
  set_environment_variable(name, value);

  // The C runtime's copy, which Tcl reads, and the process's own.
  const wchar_t* crt = _wgetenv(L"BRINDLECAST_TEST_LIBRARY");
  ASSERT_NE(crt, nullptr);
  EXPECT_EQ(wide_to_utf8(crt), value);
  wchar_t system[256];
  DWORD n = GetEnvironmentVariableW(L"BRINDLECAST_TEST_LIBRARY", system, 256);
  EXPECT_EQ(wide_to_utf8(std::wstring_view(system, n)), value);

  // And Tcl itself, as it fills its env array for a new interpreter.
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  const char* seen = Tcl_GetVar2(interp, "env", name, TCL_GLOBAL_ONLY);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(std::string(seen), value);
  Tcl_DeleteInterp(interp);
}

}  // namespace
