// The built-in copy, run through the built doscmd in temporary directories.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/doscmd_run.h"
#include "support/test_support.h"

namespace {

using doscmdtest::Doscmd;
using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Bytes that a text-mode copy would change or stop at: end-of-text, CR, LF, NUL.
std::string AwkwardBytes(unsigned seed) {
  // The length 6 is given because the literal holds a NUL, where the string would otherwise end.
  // Each result is 6 + 30720 + 2 = 30728 bytes, which fits in one 32768-byte copy block.
  return std::string("\x1a\r\n\0\r\x1a", 6) + RandomBytes(30720, seed) + "\n\x1a";
}

TEST(BuiltinCopy, JoinsPartsInAscendingNameOrderByteForByte) {
  TempDir dir;
  std::vector<std::string> parts = {AwkwardBytes(1), AwkwardBytes(2), "tail\x1a", AwkwardBytes(4)};
  // Made out of order, in mixed case; BIG.0 matches "BIG.0?\?" and sorts first.
  WriteFile(dir / "big.002", parts[2]);
  // The pattern's two question marks may also match nothing, so this name with a one-character
  // extension is a source, while BIG.1 fails on the 0.
  WriteFile(dir / "BIG.0", parts[0]);
  WriteFile(dir / "Big.010", parts[3]);
  WriteFile(dir / "BIG.001", parts[1]);
  WriteFile(dir / "BIG.1", "no part");
  WriteFile(dir / "OTHER.000", "no part");
  testsupport::MakeDirs(dir / "BIG.005");  // a directory is never a source
  std::string in = DosPath(dir.Path()) + "\\";

  auto run = Doscmd(dir.Path(), "/c copy " + in + "BIG.0?\?/b " + in + "BIG.ZIP>NUL");

  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "BIG.ZIP"), parts[0] + parts[1] + parts[2] + parts[3]);
  // This listing is in byte order, capitals first, so Big.010 stands before big.002. The join
  // above has them the other way round, as its order ignores case.
  EXPECT_EQ(ListDir(dir.Path()),
            (std::vector<std::string>{"BIG.0", "BIG.001", "BIG.005", "BIG.1", "BIG.ZIP", "Big.010",
                                      "OTHER.000", "big.002"}));
}

TEST(BuiltinCopy, NeverReadsTheTargetAsOneOfItsSources) {
  TempDir dir;
  WriteFile(dir / "BIG.000", "old target");
  WriteFile(dir / "BIG.001", "one");
  WriteFile(dir / "big.002", "two");
  // The target named relatively and in other letters than the pattern's.
  auto run = Doscmd(dir.Path(), "/c copy " + DosPath(dir.Path()) + "\\BIG.0?\?/b big.000");
  // The copy compares resolved host paths, so big.000 and the BIG.000 that the search finds are
  // one file and it is skipped.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, CrLf({"        1 file(s) copied"}));
  EXPECT_EQ(ReadFile(dir / "BIG.000"), "onetwo");
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"BIG.000", "BIG.001", "big.002"}));

  // When the target is the only match there is nothing to copy.
  TempDir alone;
  // The skipped target is remembered, which is why the message differs from the one for a pattern
  // that matches no file at all.
  WriteFile(alone / "BIG.000", "keep");
  run = Doscmd(alone.Path(), "/c copy BIG.0?\?/b BIG.000");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, CrLf({"File cannot be copied onto itself"}));
  EXPECT_EQ(ReadFile(alone / "BIG.000"), "keep");
}

TEST(BuiltinCopy, JoinsSourcesGivenWithPlusInTheGivenOrder) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "a\r\n");
  WriteFile(dir / "B.TXT", "b\x1a");
  WriteFile(dir / "C.TXT", "c");
  // The second expected text is two literals because \x1a followed directly by the letter a would
  // be read as one longer hexadecimal escape.
  const std::pair<const char*, const char*> cases[] = {
      {"/c copy /b C.TXT+A.TXT+b.txt OUT.BIN", "ca\r\nb\x1a"},
      {"/c COPY b.txt + a.txt/b out.bin>NUL",
       "b\x1a"
       "a\r\n"},
      {"/c Copy C.TXT OUT.BIN", "c"},
  };
  // The cases share one directory and run in order: the first makes OUT.BIN and the others replace
  // it, also when it is named out.bin. The last leaves one byte where five stood, so no old bytes
  // may remain.
  for (const auto& [tail, joined] : cases) {
    auto run = Doscmd(dir.Path(), tail);
    EXPECT_EQ(run.status, 0) << tail << ": " << run.out;
    EXPECT_EQ(ReadFile(dir / "OUT.BIN"), joined) << tail;
  }
}

TEST(BuiltinCopy, ASourceMatchingNothingLeavesTheTargetUntouched) {
  TempDir dir;
  WriteFile(dir / "BIG.ZIP", "old");
  WriteFile(dir / "A.TXT", "a");
  testsupport::MakeDirs(dir / "SUB");
  // In the second case A.TXT is already in the temporary file when MISSING.TXT fails, so the
  // listing below also proves that this file is deleted. SUB exists, but the search asks for files
  // only, so a directory counts as not found.
  const std::pair<std::string, std::string> cases[] = {
      {"/c copy BIG.0?\?/b BIG.ZIP", "File not found - BIG.0?\?"},
      {"/c copy A.TXT+MISSING.TXT BIG.ZIP", "File not found - MISSING.TXT"},
      {"/c copy SUB BIG.ZIP", "File not found - SUB"},
      {"/c copy NOWHERE\\*.* BIG.ZIP", "File not found - NOWHERE\\*.*"},
  };
  for (const auto& [tail, message] : cases) {
    auto run = Doscmd(dir.Path(), tail);
    EXPECT_EQ(run.status, 1) << tail;
    EXPECT_EQ(run.out, CrLf({message})) << tail;
    EXPECT_EQ(ReadFile(dir / "BIG.ZIP"), "old") << tail;
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"A.TXT", "BIG.ZIP", "SUB"})) << tail;
  }
  // Without ">NUL" nothing but the message; with it, not even that.
  EXPECT_EQ(Doscmd(dir.Path(), "/c copy BIG.0?\?/b BIG.ZIP>NUL").out, "");
}

TEST(BuiltinCopy, RefusesWhatItCannotReadAsACopy) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "a");
  // The first name is always a source, so a single name lacks a target. In the second case the
  // plus makes OUT.TXT another source, which again leaves no target.
  const std::pair<const char*, const char*> cases[] = {
      {"/c copy A.TXT", "Required parameter missing"},
      {"/c copy A.TXT+ OUT.TXT", "Required parameter missing"},
      {"/c copy A.TXT OUT.TXT EXTRA.TXT", "Too many parameters - EXTRA.TXT"},
      {"/c copy /a A.TXT OUT.TXT", "Invalid switch - /a"},
  };
  for (const auto& [tail, message] : cases) {
    auto run = Doscmd(dir.Path(), tail);
    EXPECT_EQ(run.status, 1) << tail;
    EXPECT_EQ(run.out, CrLf({message})) << tail;
    // The arguments are read in full before any file is created, so a refused command must not
    // leave even an empty OUT.TXT.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"A.TXT"}) << tail;
  }
}

// A failure part-way leaves the target as it was and no temporary file behind.
TEST(BuiltinCopy, AFailedJoinLeavesNoPartialTarget) {
  TempDir dir;
  // At 50000 bytes this source takes two blocks, 32768 and 17232, and is wholly in the temporary
  // file before the read of BIG.001 fails.
  WriteFile(dir / "BIG.000", RandomBytes(50000, 7));
  // Reading /proc/self/mem from its start fails: a source that is found and opened but cannot
  // be read.
  ASSERT_EQ(symlink("/proc/self/mem", (dir / "BIG.001").c_str()), 0);
  WriteFile(dir / "BIG.ZIP", "old");
  auto run = Doscmd(dir.Path(), "/c copy BIG.0?\?/b BIG.ZIP");
  EXPECT_EQ(run.status, 1);
  // A read error names the source and a write error the target, so the name here tells which side
  // failed.
  EXPECT_EQ(run.out, CrLf({"Read fault - BIG.001"}));
  EXPECT_EQ(ReadFile(dir / "BIG.ZIP"), "old");
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"BIG.000", "BIG.001", "BIG.ZIP"}));

  // A read-only target is not replaced.
  ASSERT_EQ(unlink((dir / "BIG.001").c_str()), 0);
  // The unreadable link had to go first, or its read fault would end the copy before the rename. A
  // POSIX rename depends on the directory's permissions and not on the mode of the file it
  // replaces, so 0444 tests that the DOS rule for read-only files is kept.
  ASSERT_EQ(chmod((dir / "BIG.ZIP").c_str(), 0444), 0);
  run = Doscmd(dir.Path(), "/c copy BIG.0?\?/b BIG.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, CrLf({"Access denied - BIG.ZIP"}));
  EXPECT_EQ(ReadFile(dir / "BIG.ZIP"), "old");
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"BIG.000", "BIG.ZIP"}));
}

TEST(BuiltinCopy, AFullDiskLeavesNoPartialTarget) {
  TempDir dir;
  std::string disk = dir / "DISK";
  testsupport::MakeDirs(disk);
  // Mounting needs privileges that an ordinary test run may lack, so the test is then skipped and
  // not failed.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  WriteFile(disk + "/BIG.ZIP", "old");
  // Either source fits alone on the 65536-byte disk, but together they need 80000. The disk
  // therefore fills during the second one, with a partial join already beside the target.
  WriteFile(dir / "BIG.000", RandomBytes(40000, 1));
  WriteFile(dir / "BIG.001", RandomBytes(40000, 2));
  auto run = Doscmd(dir.Path(), "/c copy BIG.0?\?/b DISK\\BIG.ZIP");
  // The results are collected while the disk is mounted, as its files are out of reach after
  // umount; the checks wait until it is unmounted.
  std::string target = Exists(disk + "/BIG.ZIP") ? ReadFile(disk + "/BIG.ZIP") : "(gone)";
  std::vector<std::string> left = ListDir(disk);
  umount(disk.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, CrLf({"Insufficient disk space - DISK\\BIG.ZIP"}));
  EXPECT_EQ(target, "old");
  EXPECT_EQ(left, std::vector<std::string>{"BIG.ZIP"});
}

TEST(BuiltinCopy, CopiesToTheNullDeviceWithoutReplacingIt) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "a");
  struct stat before;
  // A rename over the device would leave a regular file with another inode, so the type and inode
  // are compared before and after. The listing shows that no file called nul, nor a temporary one,
  // was made in the directory.
  ASSERT_EQ(stat("/dev/null", &before), 0);
  auto run = Doscmd(dir.Path(), "/c copy A.TXT nul");
  EXPECT_EQ(run.status, 0) << run.out;
  struct stat after;
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"A.TXT"});
}

}  // namespace
