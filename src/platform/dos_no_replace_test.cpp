// The services that never replace, on every host: creating a file and renaming one only when the
// name is free, making a directory, and the host names of a directory.
#include <cstring>

#include "support/dos_test_dir.h"

using dostest::DosTest;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The one-step forms that never replace: a taken name is 80 and the file there is untouched,
// also when the name is taken in other letter case.
TEST_F(DosTest, CreateNewRenameNewAndMakeDirNeverReplace) {
  WriteFile(Path("Held.TXT"), "held");
  WriteFile(Path("other.txt"), "other");
  int handle = kNoHandle;
  EXPECT_EQ(DosCreateNew("HELD.TXT", handle), kDosFileExists);
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_EQ(DosRenameNew("OTHER.TXT", "held.txt"), kDosFileExists);
  EXPECT_EQ(ReadFile(Path("Held.TXT")), "held");
  EXPECT_EQ(ReadFile(Path("other.txt")), "other");

  ASSERT_EQ(DosCreateNew("FLAG.BSY", handle), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(DosCreateNew("flag.bsy", handle), kDosFileExists);
  ASSERT_EQ(DosRenameNew("OTHER.TXT", "MOVED.TXT"), kDosOk);
  EXPECT_EQ(ReadFile(Path("MOVED.TXT")), "other");
  EXPECT_FALSE(testsupport::Exists(Path("other.txt")));
  EXPECT_EQ(DosRenameNew("GONE.TXT", "ANY.TXT"), kDosFileNotFound);

  ASSERT_EQ(DosMakeDir("SPOOL"), kDosOk);
  EXPECT_EQ(DosMakeDir("spool"), kDosAccessDenied);
  EXPECT_EQ(DosMakeDir("HELD.TXT"), kDosAccessDenied);
  EXPECT_EQ(DosMakeDir("NOWHERE\\SPOOL"), kDosPathNotFound);
  ASSERT_EQ(DosCreateNew("SPOOL\\PART.000", handle), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  EXPECT_TRUE(testsupport::Exists(Path("SPOOL/PART.000")));
}

// Host names of every form, hidden and non-regular entries left out, in byte order.
TEST_F(DosTest, HostNamesOfADirectory) {
  MakeDirs(Path("in/sub"));
  for (const char* name : {"b.txt", "REPORT.000.1", "REPORT.000", ".hidden", "a long name"}) {
    WriteFile(Path(std::string("in/") + name), "x");
  }
  std::vector<std::string> names;
  char name[256] = "";
  char after[256] = "";
  int result;
  while ((result = DosNextHostName("IN", after, name, sizeof name)) == kDosOk) {
    names.push_back(name);
    std::strcpy(after, name);
  }
  EXPECT_EQ(result, kDosNoMoreFiles);
  EXPECT_EQ(names,
            (std::vector<std::string>{"REPORT.000", "REPORT.000.1", "a long name", "b.txt"}));
  EXPECT_EQ(DosNextHostName("MISSING", "", name, sizeof name), kDosPathNotFound);
}

}  // namespace
