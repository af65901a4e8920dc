// Directories kept resolved between calls: a kept directory is used only while it is still what
// a fresh resolution would give, whatever happens to the tree between two calls.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/dos_posix_internal.h"
#include "support/dos_test_fixture.h"

using dostest::DosKeptTest;
using testsupport::MakeDirs;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

class DosResolvedDirsTest : public DosKeptTest {};

TEST_F(DosResolvedDirsTest, KeptDirectoryFollowsChangesBetweenCalls) {
  // Each case starts from data/nsv/FILE.TXT in a folder of its own.
  constexpr const char* kCapitals = "DATA\\NSV\\FILE.TXT";
  constexpr const char* kExact = "data\\nsv\\FILE.TXT";  // no directory read to resolve it
  struct Case {
    const char* what;
    const char* dosPath;
    std::function<void(const std::string&)> change;  // given the case's host folder
    const char* expected;                            // below the case's folder
  } cases[] = {
      {"nothing changed", kCapitals, [](const std::string&) {}, "data/nsv/FILE.TXT"},
      {"an unrelated file added", kCapitals,
       [](const std::string& d) { WriteFile(d + "/data/OTHER", ""); }, "data/nsv/FILE.TXT"},
      {"directory renamed", kCapitals,
       [](const std::string& d) { fs::rename(d + "/data", d + "/old"); }, "error 3"},
      {"directory renamed, exact case", kExact,
       [](const std::string& d) { fs::rename(d + "/data/nsv", d + "/data/old"); }, "error 3"},
      {"removed and made again in capitals", kCapitals,
       [](const std::string& d) {
         fs::remove_all(d + "/data");
         MakeDirs(d + "/DATA/NSV");
       },
       "DATA/NSV/FILE.TXT"},
      {"removed and made again in capitals, exact case", kExact,
       [](const std::string& d) {
         fs::remove_all(d + "/data");
         MakeDirs(d + "/DATA/NSV");
       },
       "DATA/NSV/FILE.TXT"},
      {"replaced by a file", kCapitals,
       [](const std::string& d) {
         fs::remove_all(d + "/data/nsv");
         WriteFile(d + "/data/nsv", "");
       },
       "error 3"},
      {"replaced by another directory renamed over it", kCapitals,
       [](const std::string& d) {
         MakeDirs(d + "/data/Nsv2");
         fs::remove_all(d + "/data/nsv");
         fs::rename(d + "/data/Nsv2", d + "/data/Nsv");
       },
       "data/Nsv/FILE.TXT"},
      {"an exact-case twin of the top directory", kCapitals,
       [](const std::string& d) { MakeDirs(d + "/DATA/nsv"); }, "DATA/nsv/FILE.TXT"},
      {"a twin first in byte order", kCapitals,
       [](const std::string& d) { MakeDirs(d + "/Data/nsv"); }, "Data/nsv/FILE.TXT"},
      {"an exact-case twin further down", kCapitals,
       [](const std::string& d) { MakeDirs(d + "/data/NSV"); }, "data/NSV/FILE.TXT"},
      {"a twin beside an exact-case directory loses", kExact,
       [](const std::string& d) { MakeDirs(d + "/DATA/NSV"); }, "data/nsv/FILE.TXT"},
      {"the file itself renamed in another case", kCapitals,
       [](const std::string& d) { fs::rename(d + "/data/nsv/FILE.TXT", d + "/data/nsv/file.txt"); },
       "data/nsv/file.txt"},
  };
  int number = 0;
  for (const auto& c : cases) {
    std::string folder = "c";
    folder += std::to_string(++number);
    const std::string host = Path(folder);
    MakeDirs(host + "/data/nsv");
    WriteFile(host + "/data/nsv/FILE.TXT", "");
    Settle();
    const std::string dosPath = folder + "\\" + c.dosPath;
    ASSERT_EQ(Host(dosPath), host + "/data/nsv/FILE.TXT") << c.what;
    // The directory is kept: the same path again reads no directory.
    EXPECT_EQ(ReadsOf([&] { Host(dosPath); }), 0) << c.what;
    c.change(host);
    std::string expected = c.expected;
    if (expected.rfind("error", 0) != 0) expected = host + "/" + expected;
    EXPECT_EQ(Host(dosPath), expected) << c.what;
  }
}

TEST_F(DosResolvedDirsTest, GivenCaseStillDecidesBetweenTwins) {
  for (const char* name : {"sub", "SUB", "Sub"}) MakeDirs(Path(name) + "/deep/more/most");
  WriteFile(Path("SUB/deep/more/most/X"), "");
  MakeDirs(Path("SUB/dee"));
  Settle();
  struct Case {
    const char* dosPath;
    const char* expected;
  } cases[] = {
      {"SUB\\DEE\\X", "SUB/dee/X"},  // kept, and no part of SUB\DEEP
      {"sub\\DEEP\\X", "sub/deep/X"},
      {"SUB\\DEEP\\X", "SUB/deep/X"},
      {"Sub\\deep\\X", "Sub/deep/X"},
      {"sUB\\DEEP\\X", "SUB/deep/X"},  // no exact case: the first in byte order
      {"sub\\DEEP\\MORE\\X", "sub/deep/more/X"},
      {"SUB\\DEEP\\MORE\\X", "SUB/deep/more/X"},
      {"sUb\\..\\Sub\\DEEP\\MORE\\X", "Sub/deep/more/X"},
  };
  // Twice round: the second time every directory comes from what was kept.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      EXPECT_EQ(Host(c.dosPath), Path(c.expected)) << c.dosPath << " round " << round;
    }
  }
  // A deeper directory starts from the kept one above it, and MORE's entries, read for the
  // cases above, are kept as well: MOST is found without reading anything.
  EXPECT_EQ(
      ReadsOf([&] { EXPECT_EQ(Host("SUB\\DEEP\\MORE\\MOST\\X"), Path("SUB/deep/more/most/X")); }),
      0);
  // Absolute paths through the drive's root resolve alike (the root is read for TMP).
  std::string dir = dir_.Path();
  for (char& ch : dir) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Host(testsupport::DosPath(dir) + "\\SUB\\DEEP\\X"), Path("SUB/deep/X"));
  EXPECT_EQ(Host(testsupport::DosPath(dir) + "\\SUB\\DEEP\\X"), Path("SUB/deep/X"));
}

TEST_F(DosResolvedDirsTest, SearchReadsOnlyItsDirectoryAndFollowsAReplacedOne) {
  MakeDirs(Path("net/queue"));
  for (const char* name : {"A.ITM", "B.ITM", "C.ITM", "D.ITM"})
    WriteFile(Path("net/queue/") + name, "");
  Settle();
  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("NET\\QUEUE\\*.ITM", kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "A.ITM");
  // A step reads no parent, and the directory's entries are kept from the first step.
  EXPECT_EQ(ReadsOf([&] { ASSERT_EQ(DosFindNext(rec), kDosOk); }), 0);
  EXPECT_STREQ(rec.Name, "B.ITM");

  // The directory is swapped for another between two steps: the scan goes on in the new one.
  fs::rename(Path("net/queue"), Path("net/old"));
  MakeDirs(Path("net/Queue"));
  for (const char* name : {"A.ITM", "C.ITM", "E.ITM"}) WriteFile(Path("net/Queue/") + name, "");
  ASSERT_EQ(DosFindNext(rec), kDosOk);
  EXPECT_STREQ(rec.Name, "C.ITM");
  ASSERT_EQ(DosFindNext(rec), kDosOk);
  EXPECT_STREQ(rec.Name, "E.ITM");
  EXPECT_EQ(DosFindNext(rec), kDosNoMoreFiles);

  // Removed: the next step finds no directory.
  ASSERT_EQ(DosFindFirst("NET\\QUEUE\\*.ITM", kAttrArchive, rec), kDosOk);
  fs::remove_all(Path("net/Queue"));
  EXPECT_EQ(DosFindNext(rec), kDosPathNotFound);
  EXPECT_EQ(DosFindFirst("NET\\QUEUE\\*.ITM", kAttrArchive, rec), kDosPathNotFound);
}

TEST_F(DosResolvedDirsTest, OneMomentFollowsOwnChangesAndEndsWithItsScope) {
  MakeDirs(Path("nsv"));
  for (const char* name : {"BIG.000", "BIG.001", "BIG.002", "OTHER.TXT"})
    WriteFile(Path("nsv/") + name, "x");
  Settle();
  // Deleting what a search finds, as one moment: every match is found once and deleted, and a
  // file made meanwhile by this process is found too.
  std::string found;
  DosBeginOneMoment();
  DosSearchRec rec{};
  for (int code = DosFindFirst("NSV\\BIG.0??", kAttrArchive, rec); code == kDosOk;
       code = DosFindNext(rec)) {
    found += std::string(rec.Name) + " ";
    ASSERT_EQ(DosDelete((std::string("NSV\\") + rec.Name).c_str()), kDosOk);
    if (std::string(rec.Name) == "BIG.001") {
      int handle = -1;
      ASSERT_EQ(DosCreate("NSV\\BIG.009", handle), kDosOk);
      ASSERT_EQ(DosClose(handle), kDosOk);
    }
  }
  DosEndOneMoment();
  EXPECT_EQ(found, "BIG.000 BIG.001 BIG.002 BIG.009 ");
  EXPECT_EQ(DosFindFirst("NSV\\BIG.0??", kAttrArchive, rec), kDosFileNotFound);
  EXPECT_EQ(Host("NSV\\OTHER.TXT"), Path("nsv/OTHER.TXT"));

  // After the moment, the directory is checked at every use again: one replaced is followed.
  fs::rename(Path("nsv"), Path("old"));
  MakeDirs(Path("Nsv"));
  EXPECT_EQ(Host("NSV\\OTHER.TXT"), Path("Nsv/OTHER.TXT"));
}

TEST_F(DosResolvedDirsTest, DirectoryUnderAJustChangedParentHoldsOnlyForItsMoment) {
  // The tree is made just now: its directories' change times are not yet trusted.
  MakeDirs(Path("data/nsv"));
  WriteFile(Path("data/nsv/FILE.TXT"), "");
  DosBeginOneMoment();
  EXPECT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("data/nsv/FILE.TXT"));
  EXPECT_EQ(Host("DATA\\NSV\\OTHER.TXT"), Path("data/nsv/OTHER.TXT"));
  DosEndOneMoment();
  // An exact-case twin made after the moment wins at the next use.
  MakeDirs(Path("DATA/NSV"));
  EXPECT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("DATA/NSV/FILE.TXT"));
}

TEST_F(DosResolvedDirsTest, AnEntryIsLookedAtAgainByEveryService) {
  MakeDirs(Path("nsv"));
  WriteFile(Path("nsv/PART.001"), "four");
  Settle();
  // A path resolved by one service, then the file changed: the next service sees the change.
  char host[kHostPathMax];
  ASSERT_EQ(DosHostPath("NSV\\PART.001", host, sizeof host), kDosOk);
  WriteFile(Path("nsv/PART.001"), "eight...");
  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("NSV\\PART.001", kAttrArchive, rec), kDosOk);
  EXPECT_EQ(rec.FullSize, 8);
  ASSERT_EQ(DosHostPath("NSV\\PART.001", host, sizeof host), kDosOk);
  fs::permissions(Path("nsv/PART.001"), fs::perms::owner_read);
  EXPECT_EQ(DosDelete("NSV\\PART.001"), kDosAccessDenied);
  fs::permissions(Path("nsv/PART.001"), fs::perms::owner_all);
  EXPECT_EQ(DosDelete("NSV\\PART.001"), kDosOk);
  EXPECT_FALSE(fs::exists(Path("nsv/PART.001")));
}

// A program run by this one takes the directories this one keeps (PARLOWEN_RESOLVED in its
// environment): here a drive map loaded again with that value stands for the program's start.
TEST_F(DosResolvedDirsTest, HandedOnDirectoriesAreCheckedAtTheirFirstUse) {
  MakeDirs(Path("data/nsv"));
  WriteFile(Path("data/nsv/FILE.TXT"), "");
  Settle();
  ASSERT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("data/nsv/FILE.TXT"));
  const char* entry = dosposix::HandOnKeptDirs();
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(dosposix::IsHandOnEntry(entry));
  const std::string handed = std::strchr(entry, '=') + 1;
  auto startWith = [&](const std::string& value) {
    setenv("PARLOWEN_RESOLVED", value.c_str(), 1);
    char message[kHostPathMax + 200];
    ASSERT_TRUE(dosposix::LoadDriveMap(message, sizeof message)) << message;
    unsetenv("PARLOWEN_RESOLVED");
  };

  // Taken: the path resolves without reading a directory.
  startWith(handed);
  EXPECT_EQ(ReadsOf([&] { EXPECT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("data/nsv/FILE.TXT")); }), 0);

  // Values that are not the form, or cut short within an entry, are passed over: the paths are
  // resolved afresh.
  for (const std::string& value :
       {std::string(""), std::string("x"), std::string("1 2 3 "), std::string("0 0 0 0 0 0 0 "),
        handed.substr(0, 20), handed.substr(0, handed.find('/') + 3),
        "99999999999999999999 " + handed}) {
    startWith(value);
    EXPECT_GT(ReadsOf([&] { EXPECT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("data/nsv/FILE.TXT")); }),
              0)
        << value;
  }

  // The tree changed after the value was made: a twin first in byte order wins, and a
  // directory renamed away is no longer found.
  MakeDirs(Path("Data/nsv"));
  startWith(handed);
  EXPECT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("Data/nsv/FILE.TXT"));
  fs::remove_all(Path("Data"));
  Settle();
  ASSERT_EQ(Host("DATA\\NSV\\FILE.TXT"), Path("data/nsv/FILE.TXT"));
  const std::string again = std::strchr(dosposix::HandOnKeptDirs(), '=') + 1;
  fs::rename(Path("data"), Path("old"));
  startWith(again);
  EXPECT_EQ(Host("DATA\\NSV\\FILE.TXT"), "error 3");
}

}  // namespace
