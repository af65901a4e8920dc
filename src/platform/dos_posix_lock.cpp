// One run at a time on a directory: an advisory lock (flock) on a lock file in it. The lock
// belongs to the open file, which no child inherits (close-on-exec) and which the host closes
// when the process ends in any way, so a killed holder never leaves the directory locked.
//
// The holder removes the lock file at its end, while it still holds the lock. A waiter may by
// then have opened the old file and take its lock when the holder ends; it sees that the name
// no longer leads to the file it locked and starts again with a fresh one. So at any time at
// most one process holds the lock on the file that the name leads to.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

namespace {

// A dot-file: hidden from every DOS search, and no DOS name, so no header, part or arrival
// can take it.
constexpr char kLockFileName[] = ".parlowen-lock";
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

// One try: 0 when locked (gLockFd set), 33 when another process holds it, or the DOS error of
// the open.
int TryLock() {
  int fd = open(gLockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno == EINTR ? kDosLockViolation : DosErrorFromErrno(errno, HostOp::kOpen);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK || error == EINTR) return kDosLockViolation;
    return kDosAccessDenied;
  }
  if (!StillNamed(fd, gLockPath)) {
    close(fd);
    return kDosLockViolation;  // the holder removed it as it ended: the next try takes a new one
  }
  gLockFd = fd;
  return kDosOk;
}

}  // namespace

int DosLockDirectory(const char* dosDir) {
  if (gLockFd >= 0) return kDosOk;
  char hostDir[kHostPathMax];
  const int resolved = DosHostDirectory(dosDir, hostDir, sizeof hostDir);
  if (resolved == kDosTooManyOpenFiles || resolved == kDosNotEnoughMemory) return resolved;
  if (resolved != kDosOk) return kDosPathNotFound;
  if (!JoinHostPath(hostDir, kLockFileName, gLockPath, sizeof gLockPath)) return kDosPathNotFound;
  const double end = Now() + DosLockWaitSeconds();
  for (;;) {
    const int result = TryLock();
    if (result != kDosLockViolation) return result;
    if (Now() >= end || BreakPending()) return kDosLockViolation;
    Pause();
  }
}

namespace dosposix {

void ReleaseDirectoryLock() {
  if (gLockFd < 0) return;
  unlink(gLockPath);
  close(gLockFd);
  gLockFd = -1;
}

}  // namespace dosposix
