// The directory search over RunState: Found on success, DosStatus always, Found's entry left as
// it was on a failure, and the pattern's first 79 characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/directory_search.h"
#include "core/run_state.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::MakeDirs;
using testsupport::TempDir;
using testsupport::WriteFile;

class DirectorySearch : public ::testing::Test {
 protected:
  // RunState is shared by the tests, and a failed search keeps the old entry, so an entry left by
  // an earlier test could pass for a result.
  void SetUp() override { RunState.Found = DosSearchRec{}; }
  Joined Dos(const std::string& relative) { return DosPath(dir_ / relative).c_str(); }
  TempDir dir_;
};

TEST_F(DirectorySearch, FindsOrdinaryFilesInOrderThenReports18) {
  // Created before a.001 but expected after it, so the order checked is not that of creation.
  WriteFile(dir_ / "b.000", std::string(30720, 'b'));
  WriteFile(dir_ / "a.001", "aa");
  WriteFile(dir_ / "c.txt", "not matched");
  WriteFile(dir_ / ".hidden.002", "hidden");
  // A folder whose name fits the pattern too; the expected results pass over it.
  MakeDirs(dir_ / "d.003");
  WriteFile(dir_ / "ro.004", "read-only");
  namespace fs = std::filesystem;
  fs::permissions(dir_ / "ro.004",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  SearchFirst(Dos("*.0??"), 0x20);
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_STREQ(RunState.Found.Name, "A.001");
  EXPECT_EQ(RunState.Found.Size, 2);
  SearchNext();
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_STREQ(RunState.Found.Name, "B.000");
  EXPECT_EQ(RunState.Found.Size, 30720);
  SearchNext();
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_STREQ(RunState.Found.Name, "RO.004");
  // The three matches are used up, so this call reports 18 and Found still holds RO.004.
  SearchNext();
  EXPECT_EQ(RunState.DosStatus, 18);
  EXPECT_STREQ(RunState.Found.Name, "RO.004");
}

TEST_F(DirectorySearch, AFailedSearchSetsDosStatusAndLeavesTheEntry) {
  WriteFile(dir_ / "data.zip", "12345");
  // Fills Found with a known name and size, which both failures below must leave standing.
  SearchFirst(Dos("data.zip"), 0x20);
  ASSERT_EQ(RunState.DosStatus, 0);
  struct Case {
    std::string pattern;
    int16_t status;
  } cases[] = {
      {"missing.zip", 2},
      {"nodir/data.zip", 3},
  };
  for (const Case& c : cases) {
    SearchFirst(Dos(c.pattern), 0x20);
    EXPECT_EQ(RunState.DosStatus, c.status) << c.pattern;
    EXPECT_EQ(RunState.Found.Size, 5) << c.pattern;
    EXPECT_STREQ(RunState.Found.Name, "DATA.ZIP") << c.pattern;
  }
}

TEST_F(DirectorySearch, UsesTheFirst79CharactersOfThePattern) {
  // Folders of at most 9 characters below the test directory ("C:\TMP\PLxxxxxx\" on POSIX)
  // fill the pattern to 79 characters with the name, 8.
  std::string folders;
  // What is left for the folders, each counted with its separator: a 16-character directory gives
  // 79 - 16 - 8 = 55.
  int room = 79 - Dos("").Length() - 8;
  for (char letter = 'a'; room > 0; ++letter) {
    // From 55, five folders of 9 and one of 4 use 5 * 10 + 5. At 11, a folder of 9 would leave
    // room for a separator only, hence 7 and then 2.
    const int length = room > 10 ? (room - 10 >= 2 ? 9 : 7) : room - 1;
    if (!folders.empty()) folders += '/';
    folders += std::string(static_cast<size_t>(length), letter);
    room -= length + 1;
  }
  MakeDirs(dir_ / folders);
  WriteFile(dir_ / folders + "/data.zip", "xyz");
  Joined pattern = Dos(folders + "/data.zip");
  ASSERT_EQ(pattern.Length(), 79);
  // These characters start at position 80; if they counted, the name sought would be data.zipJUNK.
  pattern.Append("JUNK");
  SearchFirst(pattern, 0x20);
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(RunState.Found.Size, 3);
}

}  // namespace
