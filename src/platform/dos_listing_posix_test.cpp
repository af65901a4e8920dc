// Kept directory listings: a search step and a name lookup answer from what was read while the
// directory is unchanged, and never give what a fresh read would not.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_posix_internal.h"
#include "support/dos_test_fixture.h"

using dostest::DosKeptTest;
using testsupport::MakeDirs;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

class DosListingTest : public DosKeptTest {
 protected:
  // Every name the pattern finds, in order.
  static std::vector<std::string> Found(const char* pattern) {
    std::vector<std::string> names;
    DosSearchRec rec{};
    for (int code = DosFindFirst(pattern, kAttrArchive, rec); code == kDosOk;
         code = DosFindNext(rec)) {
      names.push_back(rec.Name);
    }
    return names;
  }
};

// One read of each directory (the current one, for nsv, and NSV itself) answers whole scans and
// the lookups of names that are missing in their exact case; a change by another program is
// seen at the next step.
TEST_F(DosListingTest, ASettledDirectoryIsReadOnceUntilItChanges) {
  MakeDirs(Path("nsv"));
  for (const char* name : {"B.HDR", "a.hdr", "C.TXT", "D.HDR", "LONGER-NAME.HDR"}) {
    WriteFile(Path("nsv/") + name, "");
  }
  Settle();
  EXPECT_EQ(ReadsOf([&] {
              EXPECT_EQ(Found("NSV\\*.HDR"), (std::vector<std::string>{"A.HDR", "B.HDR", "D.HDR"}));
              EXPECT_EQ(Found("NSV\\*.HDR"), (std::vector<std::string>{"A.HDR", "B.HDR", "D.HDR"}));
              char host[kHostPathMax];
              EXPECT_EQ(DosHostPath("NSV\\A.HDR", host, sizeof host), kDosOk);  // twin by case
              EXPECT_EQ(std::string(host), Path("nsv/a.hdr"));
              EXPECT_EQ(DosHostPath("NSV\\NEW.DAT", host, sizeof host), kDosOk);  // missing
              EXPECT_EQ(std::string(host), Path("nsv/NEW.DAT"));
            }),
            2);

  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("NSV\\*.HDR", kAttrArchive, rec), kDosOk);
  // Another program removes the next one and adds one ahead: the step sees both.
  fs::remove(Path("nsv/B.HDR"));
  WriteFile(Path("nsv/c.hdr"), "");
  ASSERT_EQ(DosFindNext(rec), kDosOk);
  EXPECT_STREQ(rec.Name, "C.HDR");
  ASSERT_EQ(DosFindNext(rec), kDosOk);
  EXPECT_STREQ(rec.Name, "D.HDR");
  EXPECT_EQ(DosFindNext(rec), kDosNoMoreFiles);
}

// What this process creates, deletes and renames through the services (also without
// replacing) is in the listing at once, without a read.
TEST_F(DosListingTest, OwnChangesAreTakenWithoutAReread) {
  for (const char* name : {"PART.000", "PART.001", "PART.002", "OTHER.TXT"}) {
    WriteFile(Path(name), "x");
  }
  Settle();
  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("PART.*", kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "PART.000");
  int handle = kNoHandle;
  EXPECT_EQ(ReadsOf([&] {
              ASSERT_EQ(DosDelete("PART.001"), kDosOk);
              ASSERT_EQ(DosCreate("PART.00A", handle), kDosOk);
              ASSERT_EQ(DosClose(handle), kDosOk);
              ASSERT_EQ(DosRename("OTHER.TXT", "PART.X"), kDosOk);
              ASSERT_EQ(DosCreateNew("PART.00B", handle), kDosOk);
              ASSERT_EQ(DosClose(handle), kDosOk);
              ASSERT_EQ(DosRenameNew("PART.00B", "PART.00C"), kDosOk);
              ASSERT_EQ(DosFindNext(rec), kDosOk);
              EXPECT_STREQ(rec.Name, "PART.002");
              ASSERT_EQ(DosFindNext(rec), kDosOk);
              EXPECT_STREQ(rec.Name, "PART.00A");
              ASSERT_EQ(DosFindNext(rec), kDosOk);
              EXPECT_STREQ(rec.Name, "PART.00C");
              ASSERT_EQ(DosFindNext(rec), kDosOk);
              EXPECT_STREQ(rec.Name, "PART.X");
              EXPECT_EQ(DosFindNext(rec), kDosNoMoreFiles);
            }),
            0);
  EXPECT_EQ(Found("*.TXT"), std::vector<std::string>{});
}

// A program run by this process may change the directory within the clock tick of the read:
// what it did is seen afterwards, however soon.
TEST_F(DosListingTest, WhatAProgramDidIsSeenAfterItRan) {
  WriteFile(Path("A.DAT"), "");
  WriteFile(Path("C.DAT"), "");
  DosSearchRec rec{};
  ASSERT_EQ(DosFindFirst("*.DAT", kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.Name, "A.DAT");
  const char* args[] = {"-c", "rm C.DAT && : > B.DAT && : > D.DAT"};
  int status = -1;
  ASSERT_EQ(DosExec("/bin/sh", 2, args, kNoHandle, kNoHandle, status), kDosOk);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(DosFindNext(rec), kDosOk);
  EXPECT_STREQ(rec.Name, "B.DAT");
  ASSERT_EQ(DosFindNext(rec), kDosOk);
  EXPECT_STREQ(rec.Name, "D.DAT");
}

// A directory replaced by another of the same name is read anew.
TEST_F(DosListingTest, AReplacedDirectoryIsReadAgain) {
  MakeDirs(Path("q"));
  WriteFile(Path("q/A.ITM"), "");
  Settle();
  EXPECT_EQ(Found("Q\\*.ITM"), std::vector<std::string>{"A.ITM"});
  fs::rename(Path("q"), Path("old"));
  MakeDirs(Path("q"));
  WriteFile(Path("q/B.ITM"), "");
  EXPECT_EQ(Found("Q\\*.ITM"), std::vector<std::string>{"B.ITM"});
}

// A program run by this one takes its settled listings (PARLOWEN_LISTED in its environment):
// here a drive map loaded again with that value stands for the program's start. A listing
// taken answers as one read there would, and is read again once the directory has changed.
TEST_F(DosListingTest, HandedOnListingsAnswerUntilTheirDirectoryChanges) {
  MakeDirs(Path("nsv"));
  for (const char* name : {"B.HDR", "a.hdr", "D.HDR"}) WriteFile(Path("nsv/") + name, "");
  Settle();
  EXPECT_EQ(Found("NSV\\*.HDR"), (std::vector<std::string>{"A.HDR", "B.HDR", "D.HDR"}));
  const char* entry = dosposix::HandOnListings();
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(dosposix::IsHandOnEntry(entry));
  const std::string handed = std::strchr(entry, '=') + 1;
  auto startWith = [&](const std::string& value) {
    setenv("PARLOWEN_LISTED", value.c_str(), 1);
    char message[kHostPathMax + 200];
    ASSERT_TRUE(dosposix::LoadDriveMap(message, sizeof message)) << message;
    unsetenv("PARLOWEN_LISTED");
  };

  startWith(handed);
  EXPECT_EQ(ReadsOf([&] {
              EXPECT_EQ(Found("NSV\\*.HDR"), (std::vector<std::string>{"A.HDR", "B.HDR", "D.HDR"}));
            }),
            0);

  // Not the form, cut short, or entries out of order: read afresh.
  std::string unordered = handed;
  const size_t b = unordered.find("B.HDR");
  const size_t d = unordered.find("D.HDR");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  unordered.replace(d, 5, "B.HDR");
  unordered.replace(b, 5, "D.HDR");
  for (const std::string& value :
       {std::string("x"), handed.substr(0, handed.size() - 3), unordered, "9 " + handed}) {
    startWith(value);
    EXPECT_GT(
        ReadsOf([&] {
          EXPECT_EQ(Found("NSV\\*.HDR"), (std::vector<std::string>{"A.HDR", "B.HDR", "D.HDR"}));
        }),
        0)
        << value;
  }

  // Changed since the value was made: the program sees the change.
  WriteFile(Path("nsv/C.HDR"), "");
  startWith(handed);
  EXPECT_EQ(Found("NSV\\*.HDR"), (std::vector<std::string>{"A.HDR", "B.HDR", "C.HDR", "D.HDR"}));
}

}  // namespace
