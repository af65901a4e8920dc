// Files: open, create, append, read, write, close, delete and rename with DOS error numbers.
// The DOS read-only rule is judged by the mode bits, so it also holds when the program runs as
// root, whom the host lets write anything.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

namespace {

int OpenFailure() {
  return DosErrorFromErrno(errno, HostOp::kOpen);
}

}  // namespace

namespace dosposix {

namespace {

// The null device's number, looked up once a run (it does not change while one runs).
bool gNullDeviceKnown = false;
dev_t gNullDevice = 0;

void KnowNullDevice(const char* host, const struct stat& info) {
  if (gNullDeviceKnown || !S_ISCHR(info.st_mode) || std::strcmp(host, "/dev/null") != 0) return;
  gNullDevice = info.st_rdev;
  gNullDeviceKnown = true;
}

}  // namespace

bool IsNullDevice(const struct stat& info) {
  if (!S_ISCHR(info.st_mode)) return false;
  if (!gNullDeviceKnown) {
    struct stat null;
    if (stat("/dev/null", &null) != 0) return false;
    KnowNullDevice("/dev/null", null);
  }
  return gNullDeviceKnown && info.st_rdev == gNullDevice;
}

int OpenWithoutWaiting(const char* host, int flags, mode_t mode, bool reading, int& fd) {
  // A FIFO without a writer (or reader), a terminal or another device in a file's place would
  // hold the run in open or in its first read: nothing waits; only what a read or a write can
  // finish is taken.
  fd = open(host, flags | O_NONBLOCK, mode);
  if (fd < 0) return errno == ENXIO ? kDosAccessDenied : OpenFailure();
  struct stat info;
  const bool looked = fstat(fd, &info) == 0;
  // A regular file's and the null device's reads and writes never wait, so O_NONBLOCK changes
  // nothing there and stays (as on the lock files); another device is given back its waiting
  // reads and writes.
  const bool neverWaits = looked && (S_ISREG(info.st_mode) || IsNullDevice(info));
  const bool taken = neverWaits || (looked && !reading && S_ISCHR(info.st_mode) && !isatty(fd));
  if (!taken || (!neverWaits && fcntl(fd, F_SETFL, flags & ~O_CREAT & ~O_EXCL & ~O_TRUNC) != 0)) {
    close(fd);
    fd = -1;
    return kDosAccessDenied;
  }
  return kDosOk;
}

}  // namespace dosposix

namespace {

// Opens for writing with the extra flags; a directory or a read-only file is 5.
int OpenForWriting(const char* dosPath, int extraFlags, int& handle) {
  char host[kHostPathMax];
  int result = dosshared::HostPathToOpen(dosPath, host, handle);
  if (result != kDosOk) return result;
  struct stat info;
  // The resolution's own look at the entry answers, unless it found a link (whose target
  // counts).
  const int look = TakeLookJustTaken(host, info);
  const bool existed = look == kLookedAbsent                              ? false
                       : look == kLookedPresent && !S_ISLNK(info.st_mode) ? true
                                                                          : stat(host, &info) == 0;
  if (existed) KnowNullDevice(host, info);
  if (existed && (S_ISDIR(info.st_mode) || !ModeAllowsWrite(info))) return kDosAccessDenied;
  if (!existed) ListingBeforeChange(host);
  int fd = -1;
  result = OpenWithoutWaiting(host, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | extraFlags, 0666,
                              false, fd);
  if (!existed) ListingAfterChange(host, fd >= 0);
  if (result != kDosOk) return result;
  handle = fd;
  return kDosOk;
}

}  // namespace

int DosOpenRead(const char* dosPath, int& handle) {
  char host[kHostPathMax];
  int result = dosshared::HostPathToOpen(dosPath, host, handle);
  if (result != kDosOk) return result;
  // Its resolution found no entry of the name in any case: the open would find none either.
  struct stat info;
  if (TakeLookJustTaken(host, info) == kLookedAbsent) return kDosFileNotFound;
  int fd = -1;
  result = OpenWithoutWaiting(host, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, true, fd);
  if (result != kDosOk) return result;
  handle = fd;
  return kDosOk;
}

int DosCreate(const char* dosPath, int& handle) {
  return OpenForWriting(dosPath, O_TRUNC, handle);
}

int DosOpenAppend(const char* dosPath, int& handle) {
  return OpenForWriting(dosPath, O_APPEND, handle);
}

int DosRead(int handle, char* buf, int count, int& got) {
  got = 0;
  if (handle < 0) return kDosInvalidHandle;
  if (count <= 0) return kDosOk;
  for (;;) {
    ssize_t n = read(handle, buf, static_cast<size_t>(count));
    if (n >= 0) {
      got = static_cast<int>(n);
      return kDosOk;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno, HostOp::kRead);
  }
}

namespace dosposix {

int WriteAll(int fd, const char* buf, int count) {
  int done = 0;
  while (done < count) {
    ssize_t n = write(fd, buf + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, HostOp::kWrite);
    if (n == 0) return kDosDiskWriteError;
    done += static_cast<int>(n);
  }
  return kDosOk;
}

}  // namespace dosposix

int DosWrite(int handle, const char* buf, int count) {
  if (handle < 0) return kDosInvalidHandle;
  return WriteAll(handle, buf, count);
}

int DosClose(int handle) {
  if (handle < 0) return kDosInvalidHandle;
  // The descriptor is released even when close reports an error, so it is never retried.
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, HostOp::kWrite);
  return kDosOk;
}

int DosSetFileTime(int handle, uint32_t packed) {
  if (handle < 0) return kDosInvalidHandle;
  const uint32_t date = packed >> 16;
  const uint32_t clock = packed & 0xFFFFu;
  struct tm local = {};
  local.tm_year = static_cast<int>(date >> 9) + 80;
  local.tm_mon = static_cast<int>(date >> 5 & 15u) - 1;
  local.tm_mday = static_cast<int>(date & 31u);
  local.tm_hour = static_cast<int>(clock >> 11);
  local.tm_min = static_cast<int>(clock >> 5 & 63u);
  local.tm_sec = static_cast<int>(clock & 31u) * 2;
  local.tm_isdst = -1;  // as the zone has it on that day
  dosposix::FollowTimeZone();
  const time_t when = mktime(&local);
  if (when == static_cast<time_t>(-1)) return kDosAccessDenied;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // the time of the last reading stays
  times[1].tv_sec = when;
  if (futimens(handle, times) != 0) return DosErrorFromErrno(errno, HostOp::kWrite);
  return kDosOk;
}

int DosDelete(const char* dosPath) {
  char host[kHostPathMax];
  int result = DosHostPath(dosPath, host, sizeof host);
  if (result != kDosOk) return result;
  struct stat info;
  if (!TakeEntryJustLookedAt(host, info) && lstat(host, &info) != 0) return OpenFailure();
  if (S_ISREG(info.st_mode)) {
    if (!ModeAllowsWrite(info)) return kDosAccessDenied;
  } else if (!S_ISLNK(info.st_mode)) {
    return kDosAccessDenied;  // a directory or a device
  }
  ListingBeforeChange(host);
  if (unlink(host) != 0) return OpenFailure();
  ListingAfterChange(host, false);
  return kDosOk;
}

namespace {

// The host paths of a rename's two names, resolved as of one moment (as HostPathsOf does), and
// the look each resolution took at its entry (an lstat of it), so that the rename need not look
// at either again: known tells whether it took one.
struct RenameLooks {
  bool fromKnown = false;
  bool toKnown = false;
  struct stat from;
  struct stat to;
};
int HostPathsAndLooks(const char* fromDosPath, const char* toDosPath, char* from, char* to,
                      RenameLooks& looks) {
  dosshared::BeginOneMoment();
  int result = DosHostPath(fromDosPath, from, kHostPathMax);
  if (result == kDosOk) {
    looks.fromKnown = TakeEntryJustLookedAt(from, looks.from);
    result = DosHostPath(toDosPath, to, kHostPathMax);
  }
  if (result == kDosOk) looks.toKnown = TakeEntryJustLookedAt(to, looks.to);
  dosshared::EndOneMoment();
  return result;
}

}  // namespace

int DosRename(const char* fromDosPath, const char* toDosPath) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  RenameLooks looks;
  int result = HostPathsAndLooks(fromDosPath, toDosPath, from, to, looks);
  if (result != kDosOk) return result;
  struct stat& info = looks.from;
  if (!looks.fromKnown && lstat(from, &info) != 0) return OpenFailure();
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return kDosAccessDenied;
  struct stat& target = looks.to;
  if (looks.toKnown || lstat(to, &target) == 0) {
    if (target.st_dev == info.st_dev && target.st_ino == info.st_ino) return kDosOk;
    bool replaceable =
        S_ISLNK(target.st_mode) || (S_ISREG(target.st_mode) && ModeAllowsWrite(target));
    if (!replaceable) return kDosAccessDenied;
  }
  ListingBeforeRename(from, to);
  if (rename(from, to) != 0) return OpenFailure();
  ListingAfterRename(from, to);
  return kDosOk;
}

namespace {

// Renames without ever replacing a file at `to`: 0, 80 when there is one, or the DOS error.
int RenameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return kDosOk;
  if (errno == EEXIST) return kDosFileExists;
  if (errno != EINVAL && errno != ENOSYS) return OpenFailure();
  // A file system without the one-step rename: a second link, then the old name goes.
  if (link(from, to) != 0) return errno == EEXIST ? kDosFileExists : OpenFailure();
  if (unlink(from) == 0) return kDosOk;
  int failure = OpenFailure();
  unlink(to);  // the file keeps its old name alone
  return failure;
}

}  // namespace

int DosCreateNew(const char* dosPath, int& handle) {
  char host[kHostPathMax];
  int result = dosshared::HostPathToOpen(dosPath, host, handle);
  if (result != kDosOk) return result;
  ListingBeforeChange(host);
  int fd = open(host, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno == EEXIST ? kDosFileExists : OpenFailure();
  ListingAfterChange(host, true);
  handle = fd;
  return kDosOk;
}

namespace {

// DosHostRenameNew, given the look at `from` that its resolution took, if it took one.
int RenameNewLooked(const char* from, const char* to, const struct stat* fromLook) {
  struct stat info;
  if (fromLook != nullptr) {
    info = *fromLook;
  } else if (lstat(from, &info) != 0) {
    return OpenFailure();
  }
  if (!S_ISREG(info.st_mode)) return kDosAccessDenied;
  ListingBeforeRename(from, to);
  const int result = RenameWithoutReplacing(from, to);
  if (result == kDosOk) {
    ListingAfterRename(from, to);
  } else {
    ForgetListings();  // a fallback that failed halfway made and unmade a second name
  }
  return result;
}

}  // namespace

int DosHostRenameNew(const char* from, const char* to) {
  return RenameNewLooked(from, to, nullptr);
}

int DosRenameNew(const char* fromDosPath, const char* toDosPath) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  RenameLooks looks;
  int result = HostPathsAndLooks(fromDosPath, toDosPath, from, to, looks);
  if (result != kDosOk) return result;
  return RenameNewLooked(from, to, looks.fromKnown ? &looks.from : nullptr);
}

int DosMakeDir(const char* dosPath) {
  char host[kHostPathMax];
  int result = DosHostPath(dosPath, host, sizeof host);
  if (result != kDosOk) return result;
  ListingBeforeChange(host);
  if (mkdir(host, 0777) == 0) {
    ListingAfterChange(host, true);
    return kDosOk;
  }
  if (errno == EEXIST) return kDosAccessDenied;
  if (errno == ENOENT || errno == ENOTDIR) return kDosPathNotFound;
  return OpenFailure();
}

bool DosHostDirWritable(const char* hostDir) {
  struct stat info;
  if (stat(hostDir, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return access(hostDir, W_OK | X_OK) == 0;
}
