// The DOS services over Win32: Windows' own drives and current directory, file attributes,
// which entries a search finds, the table of handles, the environment, and programs started with
// one command line and their exit statuses.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "support/dos_test_dir.h"

using dostest::DosSearchTest;
using dostest::DosTest;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::Upper;
using testsupport::WriteFile;

namespace {

using Names = std::vector<std::string>;

// The lock file the lock tests take, a dot-file as every caller names it, and a small hidden
// file beside it with the temporary file it is written through.
constexpr char kLockFile[] = ".parlowen-lock";
constexpr char kHidden[] = ".parlowen-joined";
constexpr char kHiddenTemporary[] = ".parlowen-joined.new";

std::string Backslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// A drive letter that names no drive here.
char UnusedDrive() {
  DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if (((drives >> (letter - 'A')) & 1u) == 0) return letter;
  }
  return '\0';
}

TEST_F(DosTest, DrivesAndCurrentDirectoryAreWindowsOwn) {
  const std::string dir = Backslashes(dir_.Path());
  ASSERT_EQ(dir[1], ':');
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0])));
  EXPECT_EQ(DosCurrentDrive(), drive);
  char buf[256];
  ASSERT_TRUE(DosCurrentDir(drive, buf, sizeof buf));
  EXPECT_EQ(std::string(buf), Upper(dir.substr(3)));
  const char unused = UnusedDrive();
  ASSERT_NE(unused, '\0');
  EXPECT_FALSE(DosCurrentDir(unused, buf, sizeof buf));

  MakeDirs(Path("Sub"));
  WriteFile(Path("Sub/Mixed.Txt"), "x");
  struct Case {
    std::string dosPath;
    std::string expected;
  } cases[] = {
      {"sub\\mixed.txt", dir + "\\sub\\mixed.txt"},  // Windows finds it without regard to case
      {"SUB/NEW.TXT", dir + "\\SUB\\NEW.TXT"},       // a new name as given, '/' as '\'
      {"SUB\\..\\SUB\\.\\README.", dir + "\\SUB\\README"},
      {"", dir},
      {"sub\\nul", "NUL"},
      {"NUL.TXT", "NUL"},
      {"SUB\\BAD+NAME", "error 2"},
      {"BAD+DIR\\NAME", "error 3"},
      {"NODIR\\NAME", "error 3"},
      {"SUB\\MIXED.TXT\\NAME", "error 3"},
      {std::string(1, unused) + ":\\NAME", "error 15"},
  };
  for (const Case& c : cases) {
    std::string got = Host(c.dosPath);
    // Windows may keep the case of an existing entry or the case given: compare in capitals.
    EXPECT_EQ(Upper(got), Upper(c.expected)) << c.dosPath;
  }
  ASSERT_EQ(DosPathFromHost((dir_.Path() + "/Sub").c_str(), buf, sizeof buf), kDosOk);
  EXPECT_EQ(std::string(buf), dir + "\\Sub");
  EXPECT_EQ(DosPathFromHost("relative\\path", buf, sizeof buf), kDosPathNotFound);
}

TEST_F(DosTest, ReadOnlyAttributeIsAccessDenied) {
  WriteFile(Path("locked.txt"), "keep");
  WriteFile(Path("other.txt"), "other");
  ASSERT_TRUE(SetFileAttributesA(Path("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  int handle = kNoHandle;
  EXPECT_EQ(DosCreate("LOCKED.TXT", handle), kDosAccessDenied);
  EXPECT_EQ(DosOpenAppend("LOCKED.TXT", handle), kDosAccessDenied);
  EXPECT_EQ(DosDelete("LOCKED.TXT"), kDosAccessDenied);
  EXPECT_EQ(DosRename("OTHER.TXT", "LOCKED.TXT"), kDosAccessDenied);
  EXPECT_EQ(ReadFile(Path("locked.txt")), "keep");
  EXPECT_EQ(ReadFile(Path("other.txt")), "other");
  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("LOCKED.*", kAttrArchive, rec), kDosOk);
  EXPECT_EQ(rec.Attr, kAttrArchive | kAttrReadOnly);
  ASSERT_EQ(DosOpenRead("LOCKED.TXT", handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(DosRename("LOCKED.TXT", "MOVED.TXT"), kDosOk);
  EXPECT_EQ(ReadFile(Path("MOVED.TXT")), "keep");
  SetFileAttributesA(Path("MOVED.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DosSearchTest, FindsFilesWithValidShortNamesOnly) {
  for (const char* name : {"zeta.txt", "Alpha.TXT", "longname.text", "a b.txt", "two.dots.txt",
                           "NOEXT", "hidden.txt", "system.txt"}) {
    WriteFile(Path(name), name);
  }
  MakeDirs(Path("DIR.TXT"));
  ASSERT_TRUE(SetFileAttributesA(Path("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(Path("system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
  // Windows' own match would find "longname.text" for "*.TEX?" and "*.*" and every long name.
  EXPECT_EQ(Found("*.*"), (Names{"ALPHA.TXT", "NOEXT", "ZETA.TXT"}));
  EXPECT_EQ(Found("*.TEX"), Names{});
  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("*.*", kAttrArchive | kAttrHidden | kAttrSystem | kAttrDirectory, rec),
            kDosOk);
  Names all{rec.Name};
  while (DosFindNext(rec) == kDosOk) all.push_back(rec.Name);
  EXPECT_EQ(all, (Names{"ALPHA.TXT", "DIR.TXT", "HIDDEN.TXT", "NOEXT", "SYSTEM.TXT", "ZETA.TXT"}));
  // A name without wildcards finds a long name too, its DOS name cut to 12 characters.
  ASSERT_EQ(DosFindFirst("longname.text", kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "LONGNAME.TEX");
  EXPECT_EQ(rec.Size, 13);
  uint16_t year;
  uint8_t month, day;
  DosGetDate(year, month, day);
  EXPECT_EQ(DosSearchTime(rec) >> 16, static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day));
  EXPECT_EQ(DosFindFirst("HIDDEN.TXT", kAttrArchive, rec), kDosFileNotFound);
  EXPECT_EQ(DosFindFirst("NOSUCH\\*.*", kAttrArchive, rec), kDosPathNotFound);
  SetFileAttributesA(Path("hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(Path("system.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DosTest, HandlesComeFromATableAfterTheStandardOnes) {
  WriteFile(Path("f"), "");
  std::vector<int> handles;
  int handle = kNoHandle;
  int code = kDosOk;
  while (handles.size() < 1000 && (code = DosOpenRead("F", handle)) == kDosOk) {
    handles.push_back(handle);
  }
  EXPECT_EQ(code, kDosTooManyOpenFiles);
  ASSERT_FALSE(handles.empty());
  EXPECT_EQ(*std::min_element(handles.begin(), handles.end()), 5);  // after 0 to 4, as on DOS
  EXPECT_EQ(DosCreate("G", handle), kDosTooManyOpenFiles);
  ASSERT_EQ(DosClose(handles.back()), kDosOk);
  EXPECT_EQ(DosCreate("G", handle), kDosOk);  // a closed entry is taken again
  EXPECT_EQ(handle, handles.back());
  handles.back() = handle;
  for (int open : handles) EXPECT_EQ(DosClose(open), kDosOk);
}

TEST_F(DosTest, EnvironmentNamesComeInCapitals) {
  testsupport::SavedVariables saved({"ParlowenMixedName"});
  testsupport::SetEnv("ParlowenMixedName", "Value Kept");
  std::vector<std::string> entries;
  for (int i = 0; i < DosEnvCount(); ++i) entries.push_back(DosEnvString(i));
  EXPECT_NE(std::find(entries.begin(), entries.end(), "PARLOWENMIXEDNAME=Value Kept"),
            entries.end());
}

class DosExecTest : public DosTest {
 protected:
  static std::string Interpreter() {
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, sizeof system);
    return std::string(system, length) + "\\cmd.exe";
  }
  static int Exec(const std::string& program, const std::vector<std::string>& args, int& status,
                  int in = kNoHandle, int out = kNoHandle) {
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return DosExec(program.c_str(), static_cast<int>(argv.size()), argv.data(), in, out, status);
  }
};

TEST_F(DosExecTest, TheInterpreterGetsOneCommandLineAndItsStatusIsKept) {
  int status = -1;
  // The tail reaches cmd.exe as it stands: its own redirection, blanks kept.
  ASSERT_EQ(Exec(Interpreter(), {"/c echo one  two>OUT.TXT"}, status), kDosOk);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(Path("OUT.TXT")), "one  two\r\n");
  ASSERT_EQ(Exec(Interpreter(), {"/c", "exit", "7"}, status), kDosOk);  // joined with blanks
  EXPECT_EQ(status, 7);

  WriteFile(Path("IN.TXT"), "abc\r\nxyz\r\n");
  int in = kNoHandle;
  int out = kNoHandle;
  ASSERT_EQ(DosOpenRead("IN.TXT", in), kDosOk);
  ASSERT_EQ(DosCreate("PIPED.TXT", out), kDosOk);
  ASSERT_EQ(Exec(Interpreter(), {"/c more"}, status, in, out), kDosOk);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(DosClose(in), kDosOk);
  EXPECT_EQ(DosClose(out), kDosOk);
  EXPECT_NE(ReadFile(Path("PIPED.TXT")).find("xyz"), std::string::npos);
}

TEST_F(DosExecTest, StartFailures) {
  MakeDirs(Path("folder"));
  int status = -1;
  EXPECT_EQ(Exec("", {}, status), kDosFileNotFound);
  EXPECT_EQ(Exec("MISSING.EXE", {}, status), kDosFileNotFound);
  EXPECT_EQ(Exec("NODIR\\MISSING.EXE", {}, status), kDosFileNotFound);
  EXPECT_EQ(Exec("FOLDER", {}, status), kDosAccessDenied);
  EXPECT_EQ(Exec(Interpreter(), {"/c exit 0"}, status, 17), kDosInvalidHandle);
}

// ---- The directory lock, between processes -------------------------------------------------

// The other process of a lock test: this test program started again to play the part named in
// PARLOWEN_LOCK_CHILD on the directory PARLOWEN_LOCK_DIR. "take" takes the lock and ends through
// DosExit, "take-and-die" takes it and ends as a killed process does, "try" only tries, "note"
// takes it and leaves a note in the lock file, "clear" takes it and clears the note; each ends
// with the result of DosLockDirectory as its exit status. "hidden" takes it and ends with the
// result of writing the hidden file beside it.
TEST(DosLockChild, DISABLED_PlaysItsPart) {
  const char* part = std::getenv("PARLOWEN_LOCK_CHILD");
  const char* dir = std::getenv("PARLOWEN_LOCK_DIR");
  if (part == nullptr || dir == nullptr) GTEST_SKIP() << "started by DosLockTest only";
  const int result = DosLockDirectory(dir, kLockFile);
  if (std::string(part) == "take-and-die") TerminateProcess(GetCurrentProcess(), result);
  if (result == kDosOk && std::string(part) == "note") {
    DosWriteLockFile("joining A.ZIP 5 -\r\n", 19);
  }
  if (result == kDosOk && std::string(part) == "clear") DosWriteLockFile("", 0);
  if (result == kDosOk && std::string(part) == "hidden") {
    DosExit(DosWriteHiddenFile(kHidden, kHiddenTemporary, "03 04 5 00000000 A.ZIP\r\n", 24));
  }
  DosExit(result);
}

class DosLockTest : public DosExecTest {
 protected:
  // The exit status of a child playing the part, waiting `seconds` for the lock on nsv.
  int Child(const char* part, const char* seconds) {
    SetEnvironmentVariableA("PARLOWEN_LOCK_CHILD", part);
    SetEnvironmentVariableA("PARLOWEN_LOCK_DIR", Dos("nsv").c_str());
    SetEnvironmentVariableA("PARLOWEN_LOCK_WAIT", seconds);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    int status = -1;
    EXPECT_EQ(Exec(self,
                   {"--gtest_also_run_disabled_tests",
                    "--gtest_filter=DosLockChild.DISABLED_PlaysItsPart"},
                   status),
              kDosOk);
    for (const char* name : {"PARLOWEN_LOCK_CHILD", "PARLOWEN_LOCK_DIR", "PARLOWEN_LOCK_WAIT"}) {
      SetEnvironmentVariableA(name, nullptr);
    }
    return status;
  }
  bool LockFileThere() const {
    return HostAttributes(Path("nsv/.parlowen-lock")) != INVALID_FILE_ATTRIBUTES;
  }
  static DWORD HostAttributes(const std::string& path) {
    return GetFileAttributesA(Backslashes(path).c_str());
  }
};

TEST_F(DosLockTest, OneProcessAtATimeAndTheLockEndsWithItsProcess) {
  EXPECT_EQ(DosLockDirectory(Dos("missing").c_str(), kLockFile), kDosPathNotFound);
  MakeDirs(Path("nsv"));
  EXPECT_EQ(Child("take", "0"), kDosOk);
  EXPECT_FALSE(LockFileThere()) << "a run that ended left its lock file";
  EXPECT_EQ(Child("take-and-die", "0"), kDosOk);
  EXPECT_TRUE(LockFileThere());
  // The killed holder holds nothing: this process takes the lock at once.
  ASSERT_EQ(DosLockDirectory(Dos("nsv").c_str(), kLockFile), kDosOk);
  const DWORD start = GetTickCount();
  EXPECT_EQ(Child("try", "1"), kDosLockViolation);
  EXPECT_GE(GetTickCount() - start, 900u);
  EXPECT_EQ(Child("try", "0"), kDosLockViolation);
  DosSearchRec rec{};
  EXPECT_EQ(DosFindFirst((Dos("nsv") + "\\*.*").c_str(), kAttrArchive | kAttrHidden, rec),
            kDosFileNotFound);
}

// A note left in the lock file keeps it for the next holder, readable without the lock; once a
// holder has cleared it the file goes with the lock. Something other than a file in the lock
// file's place is refused.
TEST_F(DosLockTest, ANoteWaitsForTheNextHolderAndAPlantedLockFileIsRefused) {
  MakeDirs(Path("nsv"));
  char note[64];
  int length = -1;
  EXPECT_EQ(Child("note", "0"), kDosOk);
  EXPECT_TRUE(LockFileThere());
  EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kLockFile, note, sizeof note, length), kDosOk);
  EXPECT_EQ(std::string(note), "joining A.ZIP 5 -\r\n");
  EXPECT_EQ(Child("clear", "0"), kDosOk);
  EXPECT_FALSE(LockFileThere());
  EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kLockFile, note, sizeof note, length), kDosOk);
  EXPECT_EQ(length, 0);
  MakeDirs(Path("nsv/.parlowen-lock"));
  EXPECT_EQ(Child("try", "0"), kDosFileExists);
  EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kLockFile, note, sizeof note, length),
            kDosFileExists);
}

// A hidden file beside the lock: written whole by the holder, in place of a temporary file
// a killed run left, readable without the lock, and reached by no DOS search.
TEST_F(DosLockTest, AHiddenFileBesideTheLockIsWrittenWholeByTheHolder) {
  MakeDirs(Path("nsv"));
  char text[64];
  int length = -1;
  EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kHidden, text, sizeof text, length), kDosOk);
  EXPECT_EQ(length, 0);
  WriteFile(Path("nsv/.parlowen-joined.new"),
            "left by a killed run, and longer than the new content");
  EXPECT_EQ(Child("hidden", "0"), kDosOk);
  EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kHidden, text, sizeof text, length), kDosOk);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "03 04 5 00000000 A.ZIP\r\n");
  EXPECT_EQ(HostAttributes(Path("nsv/.parlowen-joined.new")), INVALID_FILE_ATTRIBUTES);
  DosSearchRec rec{};
  EXPECT_EQ(DosFindFirst((Dos("nsv") + "\\*.*").c_str(), kAttrArchive | kAttrHidden, rec),
            kDosFileNotFound);
}

}  // namespace
