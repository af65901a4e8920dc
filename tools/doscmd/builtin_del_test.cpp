// The built-in del, run through the built doscmd in temporary directories.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/doscmd_run.h"
#include "support/test_support.h"

namespace {

using doscmdtest::Doscmd;
using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::ListDir;
using testsupport::MakeDirs;
using testsupport::TempDir;
using testsupport::WriteFile;

using Names = std::vector<std::string>;

// The directory is filled with names that differ from the patterns in case, in extension length or
// in kind, so a match that is too wide or too narrow changes the list of what is left.
TEST(BuiltinDel, DeletesEveryRegularFileThatMatches) {
  struct Case {
    const char* tail;  // %D stands for the DOS path of the directory
    // The order counts, as the lists are compared position by position: capitals come before small
    // letters, so big.000 stands after SUB.000.
    Names left;
  };
  const Case cases[] = {
      {"/c del %D\\BIG.0?\?>NUL", {"BIG.1", "BIG.ZIP", "OTHER.000", "SEND.HDR", "SUB.000"}},
      {"/c Del %D\\big.001+>NUL",
       {"BIG.0", "BIG.099", "BIG.1", "BIG.ZIP", "OTHER.000", "SEND.HDR", "SUB.000", "big.000"}},
      {"/c ERASE send.hdr",
       {"BIG.0", "BIG.001", "BIG.099", "BIG.1", "BIG.ZIP", "OTHER.000", "SUB.000", "big.000"}},
      {"/c del *.*", {"SUB.000"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* name :
         {"BIG.0", "big.000", "BIG.001", "BIG.099", "BIG.1", "BIG.ZIP", "OTHER.000", "SEND.HDR"}) {
      WriteFile(dir / name, name);
    }
    // A directory whose name fits *.* shows that del takes regular files only.
    MakeDirs(dir / "SUB.000");
    std::string tail = c.tail;
    size_t mark = tail.find("%D");
    if (mark != std::string::npos) tail.replace(mark, 2, DosPath(dir.Path()));
    auto run = Doscmd(dir.Path(), tail);
    EXPECT_EQ(run.status, 0) << tail << ": " << run.out;
    // Two of the tails have no >NUL, so this also shows that a successful del prints nothing.
    EXPECT_EQ(run.out, "") << tail;
    EXPECT_EQ(ListDir(dir.Path()), c.left) << tail;
  }
}

TEST(BuiltinDel, SaysFileNotFoundWhenNothingMatches) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "a");
  MakeDirs(dir / "SUB");
  // SUB exists but is a directory, and NOWHERE does not exist; both give the same message as a
  // missing file.
  for (const char* tail : {"/c del B.TXT", "/c del *.HDR", "/c del SUB", "/c del NOWHERE\\A.TXT",
                           "/c Del REPORT.003+"}) {
    auto run = Doscmd(dir.Path(), tail);
    EXPECT_EQ(run.status, 1) << tail;
    EXPECT_EQ(run.out, CrLf({"File not found"})) << tail;
  }
  // The message goes to the command's output handle, so >NUL hides it.
  EXPECT_EQ(Doscmd(dir.Path(), "/c del B.TXT>NUL").out, "");
  EXPECT_EQ(ListDir(dir.Path()), (Names{"A.TXT", "SUB"}));
}

TEST(BuiltinDel, KeepsReadOnlyFiles) {
  TempDir dir;
  WriteFile(dir / "KEEP.TXT", "k");
  WriteFile(dir / "GO.TXT", "g");
  ASSERT_EQ(chmod((dir / "KEEP.TXT").c_str(), 0444), 0);

  auto run = Doscmd(dir.Path(), "/c del *.TXT");
  // One deleted file is enough for status 0, although KEEP.TXT matched too and stayed.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ListDir(dir.Path()), Names{"KEEP.TXT"});

  // Now the only match is read-only, so nothing is deleted and the status turns to 1.
  run = Doscmd(dir.Path(), "/c del keep.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, CrLf({"Access denied"}));
  EXPECT_EQ(ListDir(dir.Path()), Names{"KEEP.TXT"});
}

TEST(BuiltinDel, RefusesWhatItCannotReadAsOneName) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "a");
  WriteFile(dir / "B.TXT", "b");
  // A '+' ends the name and does not join two as in copy, so the B.TXT after it counts as a second
  // parameter.
  const std::pair<const char*, const char*> cases[] = {
      {"/c del", "Required parameter missing"},
      {"/c del A.TXT B.TXT", "Too many parameters - B.TXT"},
      {"/c del A.TXT+B.TXT", "Too many parameters - B.TXT"},
      {"/c del /p A.TXT", "Invalid switch - /p"},
  };
  for (const auto& [tail, message] : cases) {
    auto run = Doscmd(dir.Path(), tail);
    EXPECT_EQ(run.status, 1) << tail;
    EXPECT_EQ(run.out, CrLf({message})) << tail;
  }
  // Both files remain, so a refused line deletes nothing, not even the A.TXT it names first.
  EXPECT_EQ(ListDir(dir.Path()), (Names{"A.TXT", "B.TXT"}));
}

}  // namespace
