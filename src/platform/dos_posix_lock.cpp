// One run at a time on a directory: an advisory lock (flock) on a lock file in it. The lock
// belongs to the open file, which no child inherits (close-on-exec) and which the host closes
// when the process ends in any way, so a killed holder never leaves the directory locked.
//
// The holder removes the lock file at its end, while it still holds the lock. A waiter may by
// then have opened the old file and take its lock when the holder ends; it sees that the name
// no longer leads to the file it locked and starts again with a fresh one. So at any time at
// most one process holds the lock on the file that the name leads to. A tool's lock on a host
// file (DosHostLockFile) is the same lock on a file that stays.
//
// The lock file may also carry what its holder writes into it (DosWriteLockFile): what a run
// killed midway must tell the next one. Content left in it keeps the file at the end of the run,
// so that the next run finds it; an empty one is removed as before. Small hidden files beside it
// are written whole through a temporary file and read whole (DosWriteHiddenFile,
// DosReadHiddenFile); their callers name them.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

namespace {

constexpr long kPollNanoseconds = 50L * 1000 * 1000;

int gLockFd = -1;
char gLockPath[kHostPathMax];

bool StillNamed(int fd, const char* path) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Pause() {
  struct timespec pause = {0, kPollNanoseconds};
  nanosleep(&pause, nullptr);
}

// What an open lock file is: the directory's own, an ordinary file of one name; one its holder
// removed as it ended, between this process's open and this look (an ordinary file with no name
// left); or something else, such as a second name of another file, which would have the note
// written into that file. One look, so that a removal cannot fall between two.
enum class LockFileKind { kOwn, kRemoved, kOther };

LockFileKind KindOfOpenLockFile(int fd) {
  struct stat held;
  if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return LockFileKind::kOther;
  if (held.st_nlink == 0) return LockFileKind::kRemoved;
  return held.st_nlink == 1 ? LockFileKind::kOwn : LockFileKind::kOther;
}

bool OwnOrdinaryFile(int fd) {
  return KindOfOpenLockFile(fd) == LockFileKind::kOwn;
}

// One try at the lock file at path: 0 when locked (fd set), 33 when another process holds it,
// 80 when something else lies under its name (a symbolic link, a directory, a device, a second
// name of another file), or the DOS error of the open.
int TryLock(const char* path, int& fd) {
  const int opened = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (opened < 0) {
    if (errno == EINTR) return kDosLockViolation;
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return kDosFileExists;
    return DosErrorFromErrno(errno, HostOp::kOpen);
  }
  const LockFileKind kind = KindOfOpenLockFile(opened);
  if (kind != LockFileKind::kOwn) {
    close(opened);
    // A removed one: the next try opens the name afresh.
    return kind == LockFileKind::kRemoved ? kDosLockViolation : kDosFileExists;
  }
  if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(opened);
    if (error == EWOULDBLOCK || error == EINTR) return kDosLockViolation;
    return kDosAccessDenied;
  }
  if (!StillNamed(opened, path)) {
    close(opened);
    return kDosLockViolation;  // the holder removed it as it ended: the next try takes a new one
  }
  fd = opened;
  return kDosOk;
}

// Tries the lock file at path until it is locked, for waitSeconds at most and less when a
// keyboard break is pending.
int WaitForLock(const char* path, int waitSeconds, int& fd) {
  const double end = Now() + waitSeconds;
  for (;;) {
    const int result = TryLock(path, fd);
    if (result != kDosLockViolation) return result;
    if (Now() >= end || BreakPending()) return kDosLockViolation;
    Pause();
  }
}

// The host path of the hidden file `name` beside the lock file of the directory held locked.
bool BesideLockFile(const char* name, char* out) {
  char dir[kHostPathMax];
  const char* slash = strrchr(gLockPath, '/');
  if (slash == nullptr) return false;
  const size_t length = static_cast<size_t>(slash - gLockPath);
  memcpy(dir, gLockPath, length);
  dir[length] = '\0';
  return JoinHostPath(dir, name, out, kHostPathMax);
}

// Removes the hidden file at path, when it is one of its own; none there is removed already.
int RemoveHiddenFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return kDosOk;
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return kDosFileExists;
    return DosErrorFromErrno(errno, HostOp::kOpen);
  }
  const bool own = OwnOrdinaryFile(fd);
  close(fd);
  if (!own) return kDosFileExists;
  if (unlink(path) != 0 && errno != ENOENT) return DosErrorFromErrno(errno, HostOp::kWrite);
  return kDosOk;
}

}  // namespace

int DosLockDirectory(const char* dosDir, const char* lockName) {
  if (gLockFd >= 0) return kDosOk;
  char hostDir[kHostPathMax];
  const int resolved = dosshared::SearchDirectory(dosDir, hostDir, sizeof hostDir);
  if (resolved != kDosOk) return resolved;
  if (!JoinHostPath(hostDir, lockName, gLockPath, sizeof gLockPath)) return kDosPathNotFound;
  return WaitForLock(gLockPath, DosLockWaitSeconds(), gLockFd);
}

int DosWriteLockFile(const char* text, int count) {
  if (gLockFd < 0) return kDosInvalidHandle;
  if (ftruncate(gLockFd, 0) != 0) return DosErrorFromErrno(errno, HostOp::kWrite);
  if (count == 0) return kDosOk;
  const ssize_t written = pwrite(gLockFd, text, static_cast<size_t>(count), 0);
  if (written < 0) return DosErrorFromErrno(errno, HostOp::kWrite);
  return written == count ? kDosOk : kDosDiskWriteError;
}

int DosRemoveHiddenFile(const char* name) {
  if (gLockFd < 0) return kDosInvalidHandle;
  char path[kHostPathMax];
  if (!BesideLockFile(name, path)) return kDosPathNotFound;
  return RemoveHiddenFile(path);
}

int DosWriteHiddenFile(const char* name, const char* temporaryName, const char* text, int count) {
  if (gLockFd < 0) return kDosInvalidHandle;
  char path[kHostPathMax];
  char temporary[kHostPathMax];
  if (!BesideLockFile(name, path) || !BesideLockFile(temporaryName, temporary)) {
    return kDosPathNotFound;
  }
  if (count == 0) {
    unlink(temporary);
    return RemoveHiddenFile(path);
  }
  // A temporary file of its own (a link planted under its name is refused; one that a killed run
  // left is written over), written and flushed before it takes the memory's name, so that a run
  // killed anywhere leaves the old memory or the new one, whole.
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return kDosFileExists;
    return DosErrorFromErrno(errno, HostOp::kOpen);
  }
  // Emptied only once it is known for a file of its own: a second name of another file keeps
  // that file's bytes.
  int result = OwnOrdinaryFile(fd) ? kDosOk : kDosFileExists;
  if (result == kDosOk && ftruncate(fd, 0) != 0) result = DosErrorFromErrno(errno, HostOp::kWrite);
  for (int done = 0; done < count && result == kDosOk;) {
    const ssize_t written = write(fd, text + done, static_cast<size_t>(count - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      result = written < 0 ? DosErrorFromErrno(errno, HostOp::kWrite) : kDosDiskWriteError;
    } else {
      done += static_cast<int>(written);
    }
  }
  if (result == kDosOk && fsync(fd) != 0) result = DosErrorFromErrno(errno, HostOp::kWrite);
  if (close(fd) != 0 && result == kDosOk) result = DosErrorFromErrno(errno, HostOp::kWrite);
  if (result == kDosOk && rename(temporary, path) != 0) {
    result = DosErrorFromErrno(errno, HostOp::kWrite);
  }
  if (result != kDosOk && result != kDosFileExists) unlink(temporary);
  return result;
}

int DosReadHiddenFile(const char* dosDir, const char* name, char* buf, int cap, int& length) {
  length = 0;
  if (cap > 0) buf[0] = '\0';
  char hostDir[kHostPathMax];
  const int resolved = dosshared::SearchDirectory(dosDir, hostDir, sizeof hostDir);
  if (resolved != kDosOk) return resolved;
  char path[kHostPathMax];
  if (!JoinHostPath(hostDir, name, path, sizeof path)) return kDosPathNotFound;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return kDosOk;
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return kDosFileExists;
    return DosErrorFromErrno(errno, HostOp::kOpen);
  }
  int result = kDosOk;
  if (!OwnOrdinaryFile(fd)) {
    result = kDosFileExists;
  } else {
    while (length < cap - 1) {
      const ssize_t got = read(fd, buf + length, static_cast<size_t>(cap - 1 - length));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = DosErrorFromErrno(errno, HostOp::kRead);
        break;
      }
      if (got == 0) break;
      length += static_cast<int>(got);
    }
  }
  close(fd);
  if (result != kDosOk) length = 0;
  if (cap > 0) buf[length] = '\0';
  return result;
}

int DosHostLockFile(const char* hostPath, int waitSeconds) {
  int fd = -1;  // stays open, and the lock held, until the process ends
  return WaitForLock(hostPath, waitSeconds, fd);
}

namespace dosposix {

void ReleaseDirectoryLock() {
  if (gLockFd < 0) return;
  struct stat held;
  const bool noteLeft = fstat(gLockFd, &held) == 0 && held.st_size > 0;
  if (!noteLeft) unlink(gLockPath);
  close(gLockFd);
  gLockFd = -1;
}

}  // namespace dosposix
