// The DOS services as every host gives them: files and their error numbers, the 8.3 wildcard
// rule of the directory search and its order, scans that delete and add files as they go.
#include "support/dos_test_dir.h"

using dostest::DosSearchTest;
using dostest::DosTest;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using Names = std::vector<std::string>;

// One directory is carried through the whole test, so each step relies on the files that the steps
// before it left behind.
TEST_F(DosTest, CreateWriteAppendReadRenameDelete) {
  int handle = kNoHandle;
  ASSERT_EQ(DosCreate("New.Txt", handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "one\r\n", 5), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  ASSERT_EQ(DosOpenAppend("NEW.TXT", handle), kDosOk);  // found without regard to case
  ASSERT_EQ(DosWrite(handle, "two\r\n", 5), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  // The append through NEW.TXT went to the file already there: one entry, still spelled as it was
  // first created.
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"New.Txt"}));
  EXPECT_EQ(ReadFile(Path("New.Txt")), "one\r\ntwo\r\n");

  ASSERT_EQ(DosOpenRead("new.txt", handle), kDosOk);
  char buf[64];
  int got = 0;
  ASSERT_EQ(DosRead(handle, buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "one\r\ntwo\r\n");
  // At the end of the file a read still succeeds and gives 0 bytes, so a reader must look at the
  // count and not at the code.
  ASSERT_EQ(DosRead(handle, buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(DosClose(handle), kDosOk);

  ASSERT_EQ(DosCreate("Fresh.TXT", handle), kDosOk);  // creating again truncates
  ASSERT_EQ(DosClose(handle), kDosOk);
  ASSERT_EQ(DosCreate("FRESH.TXT", handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "new", 3), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  // Read under the first spelling: creating FRESH.TXT reused the host file Fresh.TXT and did not
  // put a second one beside it.
  EXPECT_EQ(ReadFile(Path("Fresh.TXT")), "new");

  // Rename replaces an existing target.
  ASSERT_EQ(DosRename("FRESH.TXT", "new.txt"), kDosOk);
  // The replaced target keeps its own spelling, New.Txt, and takes the content of the source,
  // whose entry is gone.
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"New.Txt"}));
  EXPECT_EQ(ReadFile(Path("New.Txt")), "new");
  ASSERT_EQ(DosDelete("NEW.TXT"), kDosOk);
  EXPECT_TRUE(testsupport::ListDir(dir_.Path()).empty());

  // NUL opens and takes bytes like a file, but no entry of that name may appear in the directory.
  ASSERT_EQ(DosCreate("NUL", handle), kDosOk);
  EXPECT_EQ(DosWrite(handle, "gone", 4), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_TRUE(testsupport::ListDir(dir_.Path()).empty());
}

// The host names are lower case and the DOS names upper case, so every code for an existing entry
// also depends on the lookup without regard to case. A missing last name gives file not found, a
// missing directory before it path not found.
TEST_F(DosTest, ErrorNumbersOfFileOperations) {
  MakeDirs(Path("dir"));
  WriteFile(Path("file"), "x");
  int handle = kNoHandle;
  EXPECT_EQ(DosOpenRead("MISSING", handle), kDosFileNotFound);
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_EQ(DosOpenRead("NODIR\\FILE", handle), kDosPathNotFound);
  EXPECT_EQ(DosCreate("NODIR\\FILE", handle), kDosPathNotFound);
  // The directory exists here and only the name breaks the rules, which counts as file not found
  // even for a create.
  EXPECT_EQ(DosCreate("BAD+NAME", handle), kDosFileNotFound);
  // A directory is found but cannot serve as a file, so opening, creating, appending and deleting
  // are all denied, not reported as missing.
  EXPECT_EQ(DosOpenRead("DIR", handle), kDosAccessDenied);
  EXPECT_EQ(DosCreate("DIR", handle), kDosAccessDenied);
  EXPECT_EQ(DosOpenAppend("DIR", handle), kDosAccessDenied);
  EXPECT_EQ(DosDelete("DIR"), kDosAccessDenied);
  EXPECT_EQ(DosDelete("MISSING"), kDosFileNotFound);
  EXPECT_EQ(DosDelete("NUL"), kDosAccessDenied);
  EXPECT_EQ(DosRename("MISSING", "OTHER"), kDosFileNotFound);
  // Unlike an existing file, which a rename replaces, a directory or NUL as the target refuses it.
  EXPECT_EQ(DosRename("FILE", "DIR"), kDosAccessDenied);
  EXPECT_EQ(DosRename("FILE", "NUL"), kDosAccessDenied);
  EXPECT_EQ(DosRename("FILE", "NODIR\\FILE"), kDosPathNotFound);
  EXPECT_EQ(DosOpenRead("Q:\\FILE", handle), kDosInvalidDrive);

  int got = 0;
  char buf[4];
  EXPECT_EQ(DosRead(kNoHandle, buf, 4, got), kDosInvalidHandle);
  EXPECT_EQ(DosWrite(kNoHandle, "x", 1), kDosInvalidHandle);
  EXPECT_EQ(DosClose(kNoHandle), kDosInvalidHandle);
  ASSERT_EQ(DosOpenRead("FILE", handle), kDosOk);
  EXPECT_NE(DosWrite(handle, "x", 1), kDosOk);  // a file open for reading takes no bytes
  ASSERT_EQ(DosClose(handle), kDosOk);
  // The number went out of use with the first close; nothing is opened in between that could take
  // it over.
  EXPECT_EQ(DosClose(handle), kDosInvalidHandle);
}

// BIG.0000 has a four-character extension and so belongs to no expected list; big.00 is reported
// in upper case.
TEST_F(DosSearchTest, WildcardsMatchEightAndThreeCharacterFields) {
  for (const char* name : {"BIG", "BIG.0", "big.00", "BIG.000", "BIG.001", "BIG.1", "BIG.0000",
                           "BIGGER", "BIGGER.000", "BI.000", "SMALL.TXT"}) {
    WriteFile(Path(name), "");
  }
  struct Case {
    const char* pattern;
    // Compared as a whole list, so order and repeats count: BIG, then BIG.0, then BIGGER, as '.'
    // sorts below 'G'.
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

// The scan must go on by name and not by a position in the host's listing, which shifts as entries
// come and go.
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
    // At this point 000, 001 and 002 are found and deleted, and PART.002 is the last name. The new
    // PART.000 sorts below it and is passed over; PART.099 sorts above it and comes up after
    // PART.009.
    if (seen.size() == 3) {
      WriteFile(Path("PART.000"), "behind the scan");  // below the last name: not found again
      WriteFile(Path("PART.099"), "ahead of the scan");
    }
    // The file named in rec is already deleted; its name alone marks where to continue.
    result = DosFindNext(rec);
  }
  EXPECT_EQ(result, kDosNoMoreFiles);
  EXPECT_EQ(seen, (Names{"PART.000", "PART.001", "PART.002", "PART.003", "PART.004", "PART.005",
                         "PART.006", "PART.007", "PART.008", "PART.009", "PART.099"}));
  // OTHER.TXT never matched the pattern and the second PART.000 was never found, so only these two
  // escape the deletes.
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"OTHER.TXT", "PART.000"}));
}

}  // namespace
