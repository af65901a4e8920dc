// Files: the round trip and the DOS error numbers of every failure, read-only files even as root.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_test_fixture.h"

using dostest::DosTest;
using dostest::RunInChild;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

TEST_F(DosTest, CreateWriteAppendReadRenameDelete) {
  int handle = kNoHandle;
  ASSERT_EQ(DosCreate("New.Txt", handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "one\r\n", 5), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  ASSERT_EQ(DosOpenAppend("NEW.TXT", handle), kDosOk);  // found without regard to case
  ASSERT_EQ(DosWrite(handle, "two\r\n", 5), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  // Opening by another spelling makes no second entry and leaves the name as it was created.
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"New.Txt"}));
  EXPECT_EQ(ReadFile(Path("New.Txt")), "one\r\ntwo\r\n");

  ASSERT_EQ(DosOpenRead("new.txt", handle), kDosOk);
  char buf[64];
  int got = 0;
  ASSERT_EQ(DosRead(handle, buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "one\r\ntwo\r\n");
  // At the end of the file a read succeeds with a count of 0; it is not an error.
  ASSERT_EQ(DosRead(handle, buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(DosClose(handle), kDosOk);

  ASSERT_EQ(DosCreate("Fresh.TXT", handle), kDosOk);  // creating again truncates
  ASSERT_EQ(DosClose(handle), kDosOk);
  // The other spelling finds the existing entry, which stays Fresh.TXT.
  ASSERT_EQ(DosCreate("FRESH.TXT", handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "new", 3), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(ReadFile(Path("Fresh.TXT")), "new");

  // Rename replaces an existing target.
  ASSERT_EQ(DosRename("FRESH.TXT", "new.txt"), kDosOk);
  // The replaced target's spelling stays: the call said new.txt, the entry is still New.Txt.
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"New.Txt"}));
  EXPECT_EQ(ReadFile(Path("New.Txt")), "new");
  ASSERT_EQ(DosDelete("NEW.TXT"), kDosOk);
  EXPECT_TRUE(testsupport::ListDir(dir_.Path()).empty());

  // NUL is a device: it opens and takes the bytes, but no entry appears in the directory.
  ASSERT_EQ(DosCreate("NUL", handle), kDosOk);
  EXPECT_EQ(DosWrite(handle, "gone", 4), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_TRUE(testsupport::ListDir(dir_.Path()).empty());
}

TEST_F(DosTest, ErrorNumbersOfFileOperations) {
  MakeDirs(Path("dir"));
  WriteFile(Path("file"), "x");
  int handle = kNoHandle;
  EXPECT_EQ(DosOpenRead("MISSING", handle), kDosFileNotFound);
  EXPECT_EQ(handle, kNoHandle);
  // A missing last name is "file not found"; a missing directory before it is "path not found".
  EXPECT_EQ(DosOpenRead("NODIR\\FILE", handle), kDosPathNotFound);
  EXPECT_EQ(DosCreate("NODIR\\FILE", handle), kDosPathNotFound);
  // DOS names may not hold a plus sign; even a create reports this as a file not found.
  EXPECT_EQ(DosCreate("BAD+NAME", handle), kDosFileNotFound);
  // A directory in the place of a file is access denied for each of reading, creating, appending
  // and deleting.
  EXPECT_EQ(DosOpenRead("DIR", handle), kDosAccessDenied);
  EXPECT_EQ(DosCreate("DIR", handle), kDosAccessDenied);
  EXPECT_EQ(DosOpenAppend("DIR", handle), kDosAccessDenied);
  EXPECT_EQ(DosDelete("DIR"), kDosAccessDenied);
  EXPECT_EQ(DosDelete("MISSING"), kDosFileNotFound);
  EXPECT_EQ(DosDelete("NUL"), kDosAccessDenied);
  // None of these renames may succeed: FILE has to be there still for the open further down.
  EXPECT_EQ(DosRename("MISSING", "OTHER"), kDosFileNotFound);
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
  // Nothing was opened since the first close, so the old number cannot belong to another file.
  EXPECT_EQ(DosClose(handle), kDosInvalidHandle);
}

TEST_F(DosTest, ReadOnlyFileIsAccessDeniedEvenAsRoot) {
  WriteFile(Path("locked.txt"), "keep");
  WriteFile(Path("other.txt"), "other");
  // Mode 0444 alone does not stop root, and on POSIX deleting or renaming depends on the
  // directory's permissions, not the file's. The refusals below therefore cannot be left to the
  // host's own checks.
  ASSERT_EQ(chmod(Path("locked.txt").c_str(), 0444), 0);
  int handle = kNoHandle;
  EXPECT_EQ(DosCreate("LOCKED.TXT", handle), kDosAccessDenied);
  EXPECT_EQ(DosOpenAppend("LOCKED.TXT", handle), kDosAccessDenied);
  EXPECT_EQ(DosDelete("LOCKED.TXT"), kDosAccessDenied);
  // A read-only target is not replaced, and the source must stay under its old name.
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
  // This names the host's /dev/full, which opens normally and fails each write for lack of space,
  // so the error comes from the write and not from the create.
  ASSERT_EQ(DosCreate("C:\\DEV\\FULL", handle), kDosOk);
  EXPECT_EQ(DosWrite(handle, "x", 1), kDosDiskWriteError);
  EXPECT_EQ(DosClose(handle), kDosOk);

  // A file size limit lets the first bytes through and refuses the rest: a short write.
  auto result = RunInChild(dir_.Path(), [] {
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    // The limit holds for the whole process, hence the child.
    setrlimit(RLIMIT_FSIZE, &limit);
    int out = kNoHandle;
    if (DosCreate("BIG.DAT", out) != kDosOk) _exit(98);
    std::string bytes(5000, 'b');
    // Of the 5000 bytes 1000 fit. The error number travels to the parent as the exit status, and
    // the bytes that fitted stay in the file.
    _exit(DosWrite(out, bytes.data(), static_cast<int>(bytes.size())));
  });
  EXPECT_EQ(result.status, kDosDiskWriteError);
  EXPECT_EQ(ReadFile(Path("BIG.DAT")).size(), 1000u);
}

TEST_F(DosTest, TooManyOpenFiles) {
  WriteFile(Path("f"), "");
  auto result = RunInChild(dir_.Path(), [] {
    // Descriptors 0 to 15 are allowed, and those already open count too, so fewer than 16 opens
    // can succeed.
    struct rlimit limit = {16, 16};
    setrlimit(RLIMIT_NOFILE, &limit);
    int handle = kNoHandle;
    int opened = 0;
    int code = kDosOk;
    // The handles are left open on purpose, to use the descriptors up. The bound of 100 ends the
    // loop should the limit not take hold.
    while (code == kDosOk && opened < 100) {
      code = DosOpenRead("F", handle);
      if (code == kDosOk) ++opened;
    }
    // Without one successful open, the error would not show that the limit was reached by opening
    // files. Statuses 95 to 97 tell which step failed.
    if (opened == 0) _exit(97);
    // Creating a file and searching a directory run into the same limit.
    if (DosCreate("G", handle) != kDosTooManyOpenFiles) _exit(96);
    DosSearchRec rec{};
    if (DosFindFirst("*.*", kAttrArchive, rec) != kDosTooManyOpenFiles) _exit(95);
    // Still the code of the open that ended the loop.
    _exit(code);
  });
  EXPECT_EQ(result.status, kDosTooManyOpenFiles);
}

}  // namespace
