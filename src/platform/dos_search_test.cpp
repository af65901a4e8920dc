// The directory search: 8.3 wildcards, which entries take part, order, codes and scans that
// delete files as they go.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_test_fixture.h"

using dostest::DosTest;
using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

class DosSearchTest : public DosTest {
 protected:
  // Every name a search finds, in the order found; the last code in *end.
  static std::vector<std::string> Found(const std::string& pattern, int* end = nullptr) {
    std::vector<std::string> names;
    DosSearchRec rec{};
    int result = DosFindFirst(pattern.c_str(), kAttrArchive, rec);
    while (result == kDosOk && names.size() < 1000) {
      names.push_back(rec.Name);
      result = DosFindNext(rec);
    }
    if (end != nullptr) *end = result;
    return names;
  }
};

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
  EXPECT_EQ(rec.Time >> 16, static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day));
}

TEST_F(DosSearchTest, WildcardsMatchEightAndThreeCharacterFields) {
  for (const char* name : {"BIG", "BIG.0", "big.00", "BIG.000", "BIG.001", "BIG.1", "BIG.0000",
                           "BIGGER", "BIGGER.000", "BI.000", "SMALL.TXT"}) {
    WriteFile(Path(name), "");
  }
  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"BIG.0??", {"BIG.0", "BIG.00", "BIG.000", "BIG.001"}},
      {"big.0??", {"BIG.0", "BIG.00", "BIG.000", "BIG.001"}},
      {"BIG*", {"BIG", "BIGGER"}},
      {"*", {"BIG", "BIGGER"}},
      {"BIG.*", {"BIG", "BIG.0", "BIG.00", "BIG.000", "BIG.001", "BIG.1"}},
      {"BIG*.*", {"BIG", "BIG.0", "BIG.00", "BIG.000", "BIG.001", "BIG.1", "BIGGER", "BIGGER.000"}},
      {"BI?.000", {"BI.000", "BIG.000"}},
      {"*.000", {"BI.000", "BIG.000", "BIGGER.000"}},
      {"*.0", {"BIG.0"}},
      {"B*G.000", {"BI.000", "BIG.000", "BIGGER.000"}},  // after '*' the rest of the name is ?
      {"BIG.0*X", {"BIG.0", "BIG.00", "BIG.000", "BIG.001"}},
      {"????????.???",
       {"BI.000", "BIG", "BIG.0", "BIG.00", "BIG.000", "BIG.001", "BIG.1", "BIGGER", "BIGGER.000",
        "SMALL.TXT"}},
      {"*.TX", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.pattern), c.expected) << c.pattern;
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

TEST_F(DosSearchTest, ScanDeletingAndAddingFilesAsItGoes) {
  // Written out of order, so that the host's own order is no help.
  for (int i : {7, 3, 9, 0, 5, 1, 8, 2, 6, 4}) WriteFile(Path("PART.00" + std::to_string(i)), "x");
  WriteFile(Path("OTHER.TXT"), "");
  Names seen;
  DosSearchRec rec{};
  int result = DosFindFirst("PART.0??", kAttrArchive, rec);
  while (result == kDosOk) {
    seen.push_back(rec.Name);
    ASSERT_EQ(DosDelete(rec.Name), kDosOk) << rec.Name;
    if (seen.size() == 3) {
      WriteFile(Path("PART.000"), "behind the scan");  // below the last name: not found again
      WriteFile(Path("PART.099"), "ahead of the scan");
    }
    result = DosFindNext(rec);
  }
  EXPECT_EQ(result, kDosNoMoreFiles);
  EXPECT_EQ(seen, (Names{"PART.000", "PART.001", "PART.002", "PART.003", "PART.004", "PART.005",
                         "PART.006", "PART.007", "PART.008", "PART.009", "PART.099"}));
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"OTHER.TXT", "PART.000"}));
}

}  // namespace
