// Files by UTF-8 path on Windows: names outside ASCII and beyond the classic
// 260-character limit, and failures that quote the system's own text.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h, which it needs)
#include <sddl.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/interrupt.h"
#include "base/messages.h"
#include "base/windows_api.h"
#include "convert/file_io.h"
#include "fault_seam.h"
#include "standard_streams.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

std::string read_all(const std::string& path) {
  InputFile in(path);
  std::string bytes;
  char buffer[7];  // small, so that reads end inside the data
  while (size_t n = in.read(buffer, sizeof buffer))
    bytes.append(buffer, n);
  in.close();
  return bytes;
}

void write_all(const std::string& path, const std::string& bytes) {
  const Folder folder(path);
  OutputFile out(folder, path);
  out.write(bytes.data(), bytes.size());
  place_over(out, path);
}

// The text of the refusal (not a system error) that `action` throws.
template <typename Action>
std::string refusal_of(Action action) {
  try {
    action();
  } catch (const std::system_error& e) {
    ADD_FAILURE() << "a system error, not a refusal: " << e.what();
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

// The Windows error of the failure that `action` throws, and its text.
template <typename Action>
std::system_error failure_of(Action action) {
  try {
    action();
  } catch (const std::system_error& e) {
    return e;
  }
  ADD_FAILURE() << "no failure";
  return std::system_error(0, windows_category());
}

// `path`, as another name of the CSV's would be, after place_over put a new
// file there; `input` (none: nullptr) is the file that was read.
void replace_with_new(const std::string& path, const FileIdentity* input = nullptr) {
  const Folder folder(path);
  check_replaceable(folder, path, input);
  OutputFile out(folder, path);
  out.write("new", 3);
  place_over(out, path);
  EXPECT_EQ(read_all(path), "new");
}

TEST(FileIoWin, NamesOutsideAsciiAreWideNamesOnDisk) {
  TempDir dir;
  const std::string names[] = {
      "caf\xC3\xA9.txt",               // é
      "\xE6\x97\xA5\xE6\x9C\xAC.txt",  // two CJK ideographs
      "\xF0\x9F\x94\x8D scan.csv",     // U+1F50D, a surrogate pair in UTF-16
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(escaped(name));
    const std::string path = dir / name;
    EXPECT_FALSE(path_exists(Folder(path), path));
    write_all(path, "a,b\r\n\xC3\xA9\r\n");
    EXPECT_TRUE(path_exists(Folder(path), path));
    EXPECT_EQ(read_all(path), "a,b\r\n\xC3\xA9\r\n");
    // The system sees the name itself, not its bytes in some code page.
    std::wstring wide = utf8_to_wide(path);
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

TEST(FileIoWin, PathsBeyondTheClassicLimitWork) {
  TempDir dir;
  // Five folders of 60 characters: well beyond 260 in all, each one short
  // enough. Written with forward slashes, as the dialog returns paths.
  std::string folder = dir.path;
  for (char c = 'a'; c < 'f'; ++c) {
    folder += "/" + std::string(60, c);
    std::wstring wide = L"\\\\?\\" + utf8_to_wide(folder);
    for (wchar_t& w : wide)
      if (w == L'/')
        w = L'\\';
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << GetLastError();
  }
  const std::string path = folder + "/in.txt";
  ASSERT_GT(path.size(), 300u);
  EXPECT_FALSE(path_exists(Folder(path), path));
  write_all(path, "x\r\n");
  EXPECT_TRUE(path_exists(Folder(path), path));
  EXPECT_EQ(read_all(path), "x\r\n");
}

TEST(FileIoWin, FailuresNameThePathAndQuoteTheSystem) {
  TempDir dir;
  const std::string missing = dir / "missing.txt";
  std::system_error e = failure_of([&] { InputFile in(missing); });
  EXPECT_EQ(e.code().value(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::string(e.what()),
            "cannot open " + missing + ": " + windows_category().message(ERROR_FILE_NOT_FOUND));

  // A read-only file cannot be replaced, by administrators neither. (Wine keeps the attribute as a
  // Unix permission, which would not stop root: the program checks the attribute itself.) It is
  // refused in the words the Linux build uses for a file it may not write.
  const std::string read_only = dir / "read-only.csv";
  write_all(read_only, "keep");
  SetFileAttributesW(utf8_to_wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(refusal_of([&] { check_replaceable(Folder(read_only), read_only, nullptr); }),
            "cannot create " + read_only + ": Permission denied");
  EXPECT_EQ(read_all(read_only), "keep");
  SetFileAttributesW(utf8_to_wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);

  // A file that another program holds open without sharing it.
  const std::string locked = dir / "locked.csv";
  write_all(locked, "keep");
  HANDLE holder = CreateFileW(utf8_to_wide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  e = failure_of([&] { check_replaceable(Folder(locked), locked, nullptr); });
  EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
  // Named as such, with what to do, before the system's own text.
  EXPECT_EQ(std::string(e.what()), messages::file_failure(messages::kCannotCreate, locked,
                                                          messages::kHeldByAnotherProgram) +
                                       ": " + windows_category().message(ERROR_SHARING_VIOLATION));
  e = failure_of([&] { InputFile in(locked); });
  EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
  CloseHandle(holder);
  EXPECT_EQ(read_all(locked), "keep");
}

TEST(FileIoWin, AFolderExistsButCannotBeOpenedAsAFile) {
  TempDir dir;
  EXPECT_TRUE(path_exists(Folder(dir.path), dir.path));
  std::system_error e = failure_of([&] { InputFile in(dir.path); });
  EXPECT_EQ(std::string(e.what()).rfind("cannot open " + dir.path + ": ", 0), 0u) << e.what();
  EXPECT_EQ(refusal_of([&] { check_replaceable(Folder(dir.path), dir.path, nullptr); }),
            "cannot create " + dir.path + ": Is a directory");
}

// SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode).
constexpr DWORD kUnprivilegedLink = 0x2;

TEST(FileIoWin, TheOutputIsNeverWrittenThroughWhatIsAtItsName) {
  TempDir dir, elsewhere;
  const std::string input = dir / "in.txt";
  const std::string victim = elsewhere / "victim.txt";
  write_all(input, "a\r\nb\r\n");
  write_all(victim, "not to be touched");
  const FileIdentity read_from = InputFile(input).identity;
  struct Case {
    const char* name;
    // Makes the thing at the output's name; false where the system does not
    // let it be made (symbolic links need a privilege or developer mode;
    // Wine 8 reports them as made but makes none).
    bool (*make)(const std::wstring& at, const std::wstring& input, const std::wstring& other);
    const char* description;
  };
  const Case cases[] = {
      {"hard link to the input",
       [](const std::wstring& at, const std::wstring& in, const std::wstring&) {
         return CreateHardLinkW(at.c_str(), in.c_str(), nullptr) != 0;
       },
       "it is the input file, which would be overwritten"},
      {"symbolic link to the input",
       [](const std::wstring& at, const std::wstring& in, const std::wstring&) {
         return CreateSymbolicLinkW(at.c_str(), in.c_str(), kUnprivilegedLink) != 0 &&
                GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES;
       },
       "it is a link to the input file, which would be overwritten"},
      {"symbolic link to a file elsewhere",
       [](const std::wstring& at, const std::wstring&, const std::wstring& other) {
         return CreateSymbolicLinkW(at.c_str(), other.c_str(), kUnprivilegedLink) != 0 &&
                GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES;
       },
       "it is a link, which is not followed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir / ("out" + std::to_string(++n) + ".csv");
    if (!c.make(utf8_to_wide(output), utf8_to_wide(input), utf8_to_wide(victim))) {
      std::printf("not testable here (%s): error %lu\n", c.name, GetLastError());
      continue;
    }
    EXPECT_EQ(refusal_of([&] { check_replaceable(Folder(output), output, &read_from); }),
              "cannot create " + output + ": " + c.description);
    EXPECT_EQ(read_all(input), "a\r\nb\r\n");
    EXPECT_EQ(read_all(victim), "not to be touched");
  }
  // A file of its own at the output's name is replaced.
  const std::string own = dir / "own.csv";
  write_all(own, "older and longer");
  replace_with_new(own, &read_from);
}

TEST(FileIoWin, WhatIsPutInPlaceIsAPlainFileNoLongerHidden) {
  TempDir dir;
  const std::string path = dir / "in_Col1.csv";
  const Folder folder(path);
  OutputFile out(folder, path);
  out.write("x", 1);
  ASSERT_TRUE(place_new(out, path));
  EXPECT_EQ(GetFileAttributesW(utf8_to_wide(path).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Another program opens `path` as a spreadsheet program opens the file it
// shows: for reading, sharing reading and writing but not deletion, which a
// move or a replacement onto the file needs. Closed on destruction.
struct Holder {
  explicit Holder(const std::string& path)
      : h(CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  }
  ~Holder() { release(); }
  void release() {
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  HANDLE h;
};

TEST(FileIoWin, AFileHeldByAnotherProgramIsNamedAsSuchAndKeptWithNothingLeft) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  write_all(fallback, "last good");
  const Folder folder(fallback);
  const std::string held =
      messages::file_failure(messages::kCannotCreate, fallback, messages::kHeldByAnotherProgram);
  struct Case {
    const char* name;
    bool held_at_the_check;
    bool held_at_the_replacement;
    // Windows refuses the replacement as "access denied" (as a move onto a
    // file open without delete sharing is refused); 0 for the system's own.
    DWORD refused;
    bool named_as_held;
  };
  const Case cases[] = {
      {"held at the check", true, true, 0, true},
      {"held from after the check", false, true, 0, true},
      {"held, the replacement refused as access denied", false, true, ERROR_ACCESS_DENIED, true},
      {"not held, the replacement refused as access denied", false, false, ERROR_ACCESS_DENIED,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string what;
    try {
      std::optional<Holder> holder;
      if (c.held_at_the_check)
        holder.emplace(fallback);
      check_replaceable(folder, fallback, nullptr);
      OutputFile out(folder, fallback);
      out.write("new", 3);
      if (c.held_at_the_replacement && !holder)
        holder.emplace(fallback);
      if (c.refused != 0) {
        fault_seam::watch(dir.path);
        fault_seam::fail(fault_seam::Call::kReplace, 1, c.refused, true);
      }
      place_over(out, fallback);
      ADD_FAILURE() << "replaced";
    } catch (const std::exception& e) {
      what = e.what();
    }
    fault_seam::stop();
    if (c.named_as_held)
      EXPECT_EQ(what.rfind(held + ": ", 0), 0u) << what;
    else
      EXPECT_EQ(what, "cannot create " + fallback + ": " +
                          windows_category().message(static_cast<int>(c.refused)));
    EXPECT_EQ(read_all(fallback), "last good");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"in_Col1-New.csv"});
  }
}

TEST(FileIoWin, AFileHeldForAMomentIsWaitedFor) {
  // A virus scanner or a search indexer looks at a changed file for 300 ms.
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  write_all(fallback, "last good");
  const Folder folder(fallback);
  for (bool at_the_check : {true, false}) {
    SCOPED_TRACE(at_the_check ? "at the check" : "at the replacement");
    OutputFile out(folder, fallback);
    out.write("new", 3);
    Holder holder(fallback);
    std::thread scanner([&] {
      Sleep(300);
      holder.release();
    });
    try {
      if (at_the_check)
        check_replaceable(folder, fallback, nullptr);
      place_over(out, fallback);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    scanner.join();
    EXPECT_EQ(read_all(fallback), "new");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"in_Col1-New.csv"});
  }
}

TEST(FileIoWin, CtrlCEndsTheWaitForAHeldFileAtOnce) {
  IN_A_CHILD_PROCESS({
    FreeConsole();
    require(AllocConsole(), "no console for the control event");
    install_interrupt_handler();
    bool interrupted = false;
    int tries = 0;
    {
      TempDir dir;
      const std::string fallback = dir / "in_Col1-New.csv";
      write_file(fallback, "last good");
      const Folder folder(fallback);
      // Held for good; Ctrl+C is pressed before the check begins.
      fault_seam::watch(dir.path);
      fault_seam::fail(fault_seam::Call::kCreate, 1, ERROR_SHARING_VIOLATION, true);
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      require(WaitForSingleObject(interrupt_event(), 10000) == WAIT_OBJECT_0, "no Ctrl+C");
      try {
        check_replaceable(folder, fallback, nullptr);
      } catch (const Interrupted&) {
        interrupted = true;
      } catch (...) {
      }
      // One try, and no other: the wait ended with the interrupt.
      for (const fault_seam::Seen& seen : fault_seam::seen())
        tries += seen.call == fault_seam::Call::kCreate;
      fault_seam::stop();
    }
    require(interrupted, "the wait did not end with the interrupt");
    require(tries == 1, "tried " + std::to_string(tries) + " times");
  });
}

TEST(FileIoWin, ReplacingKeepsTheAttributesTheUserSet) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  const std::wstring wide = utf8_to_wide(fallback);
  // What this file system keeps of each attribute: Wine keeps hidden and
  // system (in an extended attribute of the Linux file), not "not indexed".
  write_all(fallback, "last good");
  DWORD kept = 0;
  for (DWORD a :
       {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}) {
    SetFileAttributesW(wide.c_str(), a);
    if (GetFileAttributesW(wide.c_str()) & a)
      kept |= a;
    else
      std::printf("not testable here: attribute 0x%lx is not kept by this file system\n", a);
  }
  ASSERT_NE(kept & FILE_ATTRIBUTE_HIDDEN, 0u) << "the hidden attribute is not kept here";
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), kept));
  replace_with_new(fallback);
  constexpr DWORD kSettable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(GetFileAttributesW(wide.c_str()) & kSettable, kept | FILE_ATTRIBUTE_ARCHIVE);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"in_Col1-New.csv"});
}

// The access list of the file at `path`, in the system's text form.
std::string dacl_of(const std::string& path) {
  char buffer[4096];
  DWORD size = 0;
  wchar_t* sddl = nullptr;
  if (!GetFileSecurityW(utf8_to_wide(path).c_str(), DACL_SECURITY_INFORMATION, buffer,
                        sizeof buffer, &size) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(
          buffer, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr))
    return "";
  std::string text = wide_to_utf8(sddl);
  LocalFree(sddl);
  return text;
}

TEST(FileIoWin, ReplacingKeepsTheAccessListTheUserSet) {
  TempDir dir;
  const std::string fallback = dir / "in_Col1-New.csv";
  write_all(fallback, "last good");
  // The user's own list: protected from inheritance, everyone may read.
  PSECURITY_DESCRIPTOR set = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;WD)(A;;FA;;;OW)",
                                                                   SDDL_REVISION_1, &set, nullptr));
  bool kept_here =
      SetFileSecurityW(utf8_to_wide(fallback).c_str(), DACL_SECURITY_INFORMATION, set) != 0 &&
      dacl_of(fallback).find("(A;;FR;;;WD)") != std::string::npos;
  LocalFree(set);
  if (!kept_here)
    GTEST_SKIP() << "this file system keeps no access list set on a file (Wine on a Linux file "
                    "system); Microsoft documents that ReplaceFile opens the new file with "
                    "WRITE_DAC to preserve the attributes and access lists of the file it "
                    "replaces, and place_over sets the list itself where they differ";
  const std::string user_set = dacl_of(fallback);
  replace_with_new(fallback);
  EXPECT_EQ(dacl_of(fallback), user_set);
}

TEST(FileIoWin, TheUnfinishedFileGoesWithAProcessEndedFromOutside) {
  // The process is ended as TerminateProcess ends it (Task Manager's "End
  // task", taskkill /F): nothing of the program's own runs, and the system
  // removes the file that was being written. The child process runs this
  // test again from its start: the folder's name is the same for both.
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "brindlecast-test-ended-from-outside";
  fs::create_directories(folder);
  const std::string path = folder.string() + "\\in_Col1.csv";
  IN_A_CHILD_PROCESS({
    const Folder held(path);
    OutputFile out(held, path);
    out.write("partial", 7);
    TerminateProcess(GetCurrentProcess(), 0);
  });
  // The files of an ended process are closed by the system as it notices.
  for (int i = 0; i < 500 && !fs::is_empty(folder); ++i)
    Sleep(10);
  EXPECT_EQ(names_in(folder.string()), std::vector<std::string>{});
  fs::remove_all(folder);
}

TEST(FileIoWin, TheFolderIsHeldAgainstRenaming) {
  // Wine renames a folder whatever handles to it are open; Windows does not.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine does not keep a held folder from being renamed";
  TempDir dir;
  std::filesystem::create_directory(dir / "held");
  const std::string path = dir / "held/in_Col1.csv";
  std::wstring held = utf8_to_wide(dir / "held"), moved = utf8_to_wide(dir / "moved");
  {
    const Folder folder(path);
    EXPECT_FALSE(MoveFileExW(held.c_str(), moved.c_str(), 0));
    EXPECT_EQ(present_path(folder, path), path);
  }
  EXPECT_TRUE(MoveFileExW(held.c_str(), moved.c_str(), 0)) << GetLastError();
}

TEST(FileIoWin, AnInputThatIsNotADiskFileIsRefusedUnread) {
  // A device, and a pipe that a server offers.
  EXPECT_EQ(refusal_of([] { InputFile in("NUL"); }),
            "cannot read NUL: not a disk file but a character device or a console, which "
            "cannot be read twice");
  const std::string name = "\\\\.\\pipe\\brindlecast-test-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(utf8_to_wide(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(refusal_of([&] { InputFile in(name); }),
            "cannot read " + name + ": not a disk file but a pipe, which cannot be read twice");
  CloseHandle(server);
}

}  // namespace
