// Directories known by identity over Win32: every spelling of one directory (letter case, "..",
// ".", '/', doubled backslashes, another drive letter defined onto it) gives one identity, another
// directory another; and the room of a drive.
#include <windows.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::InDirectory;
using testsupport::MakeDirs;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Backslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// A drive letter that names no drive here.
char UnusedDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if (((drives >> (letter - 'A')) & 1u) == 0) return letter;
  }
  return '\0';
}

TEST(DosDirIdentityWin32, EverySpellingOfADirectoryIsOneDirectory) {
  TempDir root;
  MakeDirs(root / "n7/NSV");
  MakeDirs(root / "n7/OTHER");
  WriteFile(root / "n7/NSV/FILE.TXT", "x");
  InDirectory in(root / "n7/NSV");
  const std::string nsv = Backslashes(root / "n7/NSV");
  const std::string n7 = Backslashes(root / "n7");
  struct Case {
    std::string path;
    bool same;
  };
  std::vector<Case> cases = {
      {nsv + "\\", true},
      {nsv, true},
      {Lower(nsv) + "\\", true},
      {nsv + "\\..\\NSV\\", true},
      {n7 + "\\.\\NSV\\", true},
      {root.Path() + "/n7/NSV/", true},
      {n7 + "\\\\NSV\\", true},
      {".", true},
      {"", true},
      {n7 + "\\OTHER\\", false},
      {n7 + "\\", false},
      {nsv + "\\FILE.TXT", false},
      {n7 + "\\GONE\\", false},
  };
  const char letter = UnusedDrive();
  const char device[3] = {letter, ':', '\0'};
  const bool defined = letter != '\0' && DefineDosDeviceA(0, device, nsv.c_str()) != 0;
  // Wine takes the definition but opens nothing through it: that case is left out there.
  DosDirId onDrive;
  if (defined && DosDirIdentity((std::string(device) + "\\").c_str(), onDrive) == kDosOk) {
    cases.push_back({std::string(device) + "\\", true});
  } else {
    std::printf("[ SKIPPED  ] another drive letter: no drive defined onto the directory opens\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DosSameDirectory(c.path.c_str(), nsv.c_str()), c.same);
    EXPECT_EQ(DosSameDirectory(nsv.c_str(), c.path.c_str()), c.same);
  }
  DosDirId id;
  EXPECT_EQ(DosDirIdentity((nsv + "\\FILE.TXT").c_str(), id), kDosPathNotFound);
  if (defined) DefineDosDeviceA(DDD_REMOVE_DEFINITION, device, nsv.c_str());
}

TEST(DosDiskFreeWin32, GivesTheRoomOfTheDriveHoldingTheDirectory) {
  TempDir root;
  DosDiskSpace space{-1, -1};
  ASSERT_EQ(DosDiskFree(Backslashes(root.Path()).c_str(), space), kDosOk);
  EXPECT_GT(space.FreeBytes, 0);
  EXPECT_GT(space.ClusterBytes, 0);
  EXPECT_EQ(space.ClusterBytes % 512, 0);
  EXPECT_EQ(DosDiskFree(Backslashes(root / "MISSING").c_str(), space), kDosPathNotFound);
}

}  // namespace
