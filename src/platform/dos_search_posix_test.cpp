// The directory search over POSIX: which host entries take part, names without wildcards and
// codes (the 8.3 rule and the order on every host: dos_services_test.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include "support/dos_test_fixture.h"

using dostest::DosSearchTest;
using dostest::DosTest;
using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

using Names = std::vector<std::string>;

TEST_F(DosSearchTest, FindsRegularFilesWithValidShortNamesInOrder) {
  for (const char* name : {"zeta.txt", "Alpha.TXT", "b.txt", ".hidden", "longname.text", "a b.txt",
                           "two.dots.txt", "NOEXT", "mid.T"}) {
    WriteFile(Path(name), name);
  }
  MakeDirs(Path("DIR.TXT"));
  ASSERT_EQ(mkfifo(Path("PIPE.TXT").c_str(), 0644), 0);
  ASSERT_EQ(symlink(Path("b.txt").c_str(), Path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(Path("DIR.TXT").c_str(), Path("dirlink.txt").c_str()), 0);
  WriteFile(Path("ro.txt"), "12345");
  ASSERT_EQ(chmod(Path("ro.txt").c_str(), 0444), 0);

  int end = 0;
  EXPECT_EQ(Found("*.*", &end),
            (Names{"ALPHA.TXT", "B.TXT", "LINK.TXT", "MID.T", "NOEXT", "RO.TXT", "ZETA.TXT"}));
  EXPECT_EQ(end, kDosNoMoreFiles);

  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("RO.*", kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "RO.TXT");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Attr, kAttrArchive | kAttrReadOnly);
  ASSERT_EQ(DosFindFirst(Dos("zeta.*").c_str(), kAttrArchive, rec), kDosOk);
  EXPECT_EQ(rec.Attr, kAttrArchive);
  // The date part of the time stamp is that of today (the file was just written).
  uint16_t year;
  uint8_t month, day;
  DosGetDate(year, month, day);
  EXPECT_EQ(DosSearchTime(rec) >> 16, static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day));
}

TEST_F(DosSearchTest, NameWithoutWildcardsAndCodes) {
  MakeDirs(Path("sub/empty"));
  WriteFile(Path("sub/Report.Txt"), "abc");
  WriteFile(Path("sub/Very Long Name.dat"), "");
  WriteFile(Path("sub/longname.text"), "");
  MakeDirs(Path("sub/Folder"));

  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("SUB\\REPORT.TXT", kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "REPORT.TXT");
  EXPECT_EQ(rec.Size, 3);
  EXPECT_EQ(DosFindNext(rec), kDosNoMoreFiles);
  EXPECT_STREQ(rec.Name, "REPORT.TXT");  // a failed search leaves the entry as it was
  EXPECT_EQ(rec.Size, 3);
  ASSERT_EQ(DosFindFirst("SUB\\FOLDER.", kAttrDirectory, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "FOLDER");
  ASSERT_EQ(DosFindFirst("SUB\\REPORT.TXT", kAttrArchive, rec), kDosOk);
  EXPECT_EQ(rec.Size, 3);

  EXPECT_EQ(DosFindFirst("sub\\folder", kAttrArchive, rec), kDosFileNotFound);
  EXPECT_EQ(DosFindFirst("SUB\\NONE.TXT", kAttrArchive, rec), kDosFileNotFound);
  EXPECT_EQ(DosFindFirst("SUB\\EMPTY\\*.*", kAttrArchive, rec), kDosFileNotFound);
  EXPECT_EQ(DosFindFirst("NOSUCH\\*.*", kAttrArchive, rec), kDosPathNotFound);
  EXPECT_EQ(DosFindFirst("SUB\\REPORT.TXT\\*.*", kAttrArchive, rec), kDosPathNotFound);
  EXPECT_EQ(DosFindFirst("Q:\\*.*", kAttrArchive, rec), kDosPathNotFound);
  EXPECT_STREQ(rec.Name, "REPORT.TXT");
  EXPECT_EQ(DosFindNext(rec), kDosNoMoreFiles);  // nothing to continue after a failure

  // A long host name is found by its name only, its DOS name cut to 12 characters.
  EXPECT_EQ(Found("SUB\\*.*"), (Names{"REPORT.TXT"}));
  ASSERT_EQ(DosFindFirst(Dos("sub/longname.text").c_str(), kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "LONGNAME.TEX");
  EXPECT_EQ(DosFindFirst("SUB\\Very Long Name.dat", kAttrArchive, rec), kDosFileNotFound);
  // Directories only when the attribute asks for them.
  ASSERT_EQ(DosFindFirst("sub/F*", kAttrDirectory, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "FOLDER");
  EXPECT_EQ(rec.Attr, kAttrDirectory);
}

// The whole size of a file beyond 32 bits, beside the DOS size that keeps the low 32 bits.
TEST_F(DosSearchTest, GivesTheWholeSizeBesideTheLowBits) {
  WriteFile(Path("huge.dat"), "");
  ASSERT_EQ(truncate(Path("huge.dat").c_str(), 4294968296LL), 0);  // 4 GiB and 1000 bytes
  for (const char* pattern : {"HUGE.DAT", "HUGE.*"}) {
    SCOPED_TRACE(pattern);
    DosSearchRec rec{};
    ASSERT_EQ(DosFindFirst(pattern, kAttrArchive, rec), kDosOk);
    EXPECT_EQ(rec.Size, 1000);
    EXPECT_EQ(rec.FullSize, 4294968296LL);
  }
}

// Names that differ only in letter case are one DOS name: a wildcard search returns it once and
// says it has a twin, whichever spelling it returns; a directory of that name is no twin.
TEST_F(DosSearchTest, AWildcardSearchMarksANameWithTwins) {
  WriteFile(Path("BIG.001"), "upper");
  WriteFile(Path("big.001"), "lower");
  WriteFile(Path("Big.002"), "alone");
  WriteFile(Path("big.003"), "file");
  MakeDirs(Path("BIG.003"));
  std::vector<std::pair<std::string, bool>> found;
  DosSearchRec rec{};
  for (int result = DosFindFirst("BIG.0??", kAttrArchive, rec); result == kDosOk;
       result = DosFindNext(rec)) {
    found.emplace_back(rec.Name, rec.Twin);
  }
  EXPECT_EQ(found, (std::vector<std::pair<std::string, bool>>{
                       {"BIG.001", true}, {"BIG.002", false}, {"BIG.003", false}}));
}

}  // namespace
