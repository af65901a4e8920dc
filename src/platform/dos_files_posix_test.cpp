// Files over POSIX: read-only files even as root, a full disk, too many open files (the round
// trip and the error numbers of every host: dos_services_test.cpp).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_posix_internal.h"
#include "support/dos_test_fixture.h"

using dostest::DosTest;
using dostest::RunInChild;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

TEST_F(DosTest, ReadOnlyFileIsAccessDeniedEvenAsRoot) {
  WriteFile(Path("locked.txt"), "keep");
  WriteFile(Path("other.txt"), "other");
  ASSERT_EQ(chmod(Path("locked.txt").c_str(), 0444), 0);
  int handle = kNoHandle;
  EXPECT_EQ(DosCreate("LOCKED.TXT", handle), kDosAccessDenied);
  EXPECT_EQ(DosOpenAppend("LOCKED.TXT", handle), kDosAccessDenied);
  EXPECT_EQ(DosDelete("LOCKED.TXT"), kDosAccessDenied);
  EXPECT_EQ(DosRename("OTHER.TXT", "LOCKED.TXT"), kDosAccessDenied);
  EXPECT_EQ(ReadFile(Path("locked.txt")), "keep");
  EXPECT_EQ(ReadFile(Path("other.txt")), "other");
  // It can still be read, and renamed as a whole.
  ASSERT_EQ(DosOpenRead("LOCKED.TXT", handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(DosRename("LOCKED.TXT", "MOVED.TXT"), kDosOk);
  EXPECT_EQ(ReadFile(Path("MOVED.TXT")), "keep");
}

TEST_F(DosTest, FullDiskAndShortWriteAreDiskWriteErrors) {
  int handle = kNoHandle;
  ASSERT_EQ(DosCreate("C:\\DEV\\FULL", handle), kDosOk);
  EXPECT_EQ(DosWrite(handle, "x", 1), kDosDiskWriteError);
  EXPECT_EQ(DosClose(handle), kDosOk);

  // A file size limit lets the first bytes through and refuses the rest: a short write.
  auto result = RunInChild(dir_.Path(), [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    int out = kNoHandle;
    if (DosCreate("BIG.DAT", out) != kDosOk) _exit(98);
    std::string bytes(5000, 'b');
    _exit(DosWrite(out, bytes.data(), static_cast<int>(bytes.size())));
  });
  EXPECT_EQ(result.status, kDosDiskWriteError);
  EXPECT_EQ(ReadFile(Path("BIG.DAT")).size(), 1000u);
}

TEST_F(DosTest, TooManyOpenFiles) {
  WriteFile(Path("f"), "");
  auto result = RunInChild(dir_.Path(), [] {
    struct rlimit limit = {16, 16};
    setrlimit(RLIMIT_NOFILE, &limit);
    int handle = kNoHandle;
    int opened = 0;
    int code = kDosOk;
    while (code == kDosOk && opened < 100) {
      code = DosOpenRead("F", handle);
      if (code == kDosOk) ++opened;
    }
    if (opened == 0) _exit(97);
    // Creating a file and searching a directory run into the same limit (a search that has to
    // read the directory: the listing kept by the lookups above would answer without a
    // descriptor).
    if (DosCreate("G", handle) != kDosTooManyOpenFiles) _exit(96);
    dosposix::ForgetListings();
    DosSearchRec rec{};
    if (DosFindFirst("*.*", kAttrArchive, rec) != kDosTooManyOpenFiles) _exit(95);
    _exit(code);
  });
  EXPECT_EQ(result.status, kDosTooManyOpenFiles);
}

}  // namespace
