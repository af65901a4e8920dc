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

// Host names of every form, hidden and non-regular entries left out, in byte order, in batches
// of any size, and only those that hold a given part when asked.
TEST_F(DosTest, HostNamesOfADirectory) {
  MakeDirs(Path("in/sub"));
  for (const char* name :
       {"b.txt", "REPORT.000.1", "REPORT.000", ".hidden", "a long name", "REPORT.003.bad2"}) {
    WriteFile(Path(std::string("in/") + name), "x");
  }
  struct Case {
    const char* containing;
    int most;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", 1, {"REPORT.000", "REPORT.000.1", "REPORT.003.bad2", "a long name", "b.txt"}},
      {"", 2, {"REPORT.000", "REPORT.000.1", "REPORT.003.bad2", "a long name", "b.txt"}},
      {"", 64, {"REPORT.000", "REPORT.000.1", "REPORT.003.bad2", "a long name", "b.txt"}},
      {".BAD", 1, {"REPORT.003.bad2"}},
      {"0.", 3, {"REPORT.000.1"}},
      {"none", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.containing) + ", batches of " + std::to_string(c.most));
    std::vector<std::string> names;
    DosHostName batch[64];
    std::string after;
    int count = 0;
    int reads = 0;
    do {
      ASSERT_EQ(DosNextHostNames("IN", after.c_str(), c.containing, batch, c.most, count), kDosOk);
      for (int i = 0; i < count; ++i) names.push_back(batch[i]);
      if (count > 0) after = batch[count - 1];
      ++reads;
    } while (count == c.most && reads < 10);
    EXPECT_EQ(names, c.names);
  }
  DosHostName one;
  int count = 5;
  EXPECT_EQ(DosNextHostNames("MISSING", "", "", &one, 1, count), kDosPathNotFound);
  EXPECT_EQ(count, 0);
}

}  // namespace
