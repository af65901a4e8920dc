// Directories known by identity: every spelling of one directory (letter case, "..", ".", '/',
// doubled backslashes, the drive that holds it from higher up, a second drive mapped onto it)
// gives one identity, another directory another; and the room of a drive.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>

#include <string>

#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::InDirectory;
using testsupport::MakeDirs;
using testsupport::SavedVariables;
using testsupport::TempDir;
using testsupport::Upper;
using testsupport::WriteFile;

TEST(DosDirIdentityTest, EverySpellingOfADirectoryIsOneDirectory) {
  TempDir root;
  MakeDirs(root / "n7/NSV");
  MakeDirs(root / "n7/OTHER");
  WriteFile(root / "n7/NSV/FILE.TXT", "x");
  SavedVariables saved({"PARLOWEN_DRIVES"});
  testsupport::SetEnv("PARLOWEN_DRIVES", "C=/;D=" + root.Path() + ";E=" + root.Path() + "/n7/NSV");
  InDirectory in(root / "n7/NSV");
  const std::string onC = Upper(testsupport::DosPath(root.Path())) + "\\N7\\NSV\\";
  struct Case {
    const char* what;
    std::string path;
    bool same;
  };
  const Case cases[] = {
      {"same spelling", "D:\\N7\\NSV\\", true},
      {"no closing backslash", "D:\\N7\\NSV", true},
      {"lower case", "d:\\n7\\nsv\\", true},
      {"..", "D:\\N7\\NSV\\..\\NSV\\", true},
      {".", "D:\\N7\\.\\NSV\\", true},
      {"forward slashes", "D:/N7/NSV/", true},
      {"the C: spelling", onC, true},
      {"doubled backslash", "D:\\N7\\\\NSV\\", true},
      {"a second drive", "E:\\", true},
      {"the current directory", ".", true},
      {"empty: the current directory", "", true},
      {"another directory", "D:\\N7\\OTHER\\", false},
      {"its parent", "D:\\N7\\", false},
      {"a file", "D:\\N7\\NSV\\FILE.TXT", false},
      {"missing", "D:\\N7\\GONE\\", false},
      {"an unmapped drive", "Q:\\N7\\NSV\\", false},
  };
  DosDirId reference;
  ASSERT_EQ(DosDirIdentity("D:\\N7\\NSV\\", reference), kDosOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.path);
    EXPECT_EQ(DosSameDirectory(c.path.c_str(), "D:\\N7\\NSV\\"), c.same);
    EXPECT_EQ(DosSameDirectory("D:\\N7\\NSV\\", c.path.c_str()), c.same);
    DosDirId id;
    const int error = DosDirIdentity(c.path.c_str(), id);
    if (c.same) {
      ASSERT_EQ(error, kDosOk);
      EXPECT_TRUE(id == reference);
    } else if (error == kDosOk) {
      EXPECT_FALSE(id == reference);
    }
  }
  DosDirId id;
  EXPECT_EQ(DosDirIdentity("D:\\N7\\NSV\\FILE.TXT", id), kDosPathNotFound);
  EXPECT_EQ(DosDirIdentity("D:\\N7\\GONE\\", id), kDosPathNotFound);
  EXPECT_EQ(DosDirIdentity("Q:\\", id), kDosInvalidDrive);
}

// The room that the drive's file system reports, in its own allocation unit.
TEST(DosDiskFreeTest, GivesTheRoomOfTheDriveHoldingTheDirectory) {
  TempDir root;
  SavedVariables saved({"PARLOWEN_DRIVES"});
  testsupport::SetEnv("PARLOWEN_DRIVES", "C=/;D=" + root.Path());
  InDirectory in(root.Path());
  DosDiskSpace space{-1, -1};
  ASSERT_EQ(DosDiskFree("D:\\", space), kDosOk);
  struct statvfs info;
  ASSERT_EQ(statvfs(root.Path().c_str(), &info), 0);
  EXPECT_EQ(space.ClusterBytes, static_cast<int64_t>(info.f_frsize));
  // Other processes write meanwhile: the two readings lie close, not equal.
  const int64_t host = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  EXPECT_LT(std::llabs(space.FreeBytes - host), int64_t{64} << 20);
  EXPECT_EQ(DosDiskFree("D:\\MISSING\\", space), kDosPathNotFound);
}

}  // namespace
