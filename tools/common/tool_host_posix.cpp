// The tools' host services over POSIX; see tool_host.h.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "common/tool_host.h"

int HostRenameNoReplace(const char* fromHostPath, const char* toHostPath) {
  if (renameat2(AT_FDCWD, fromHostPath, AT_FDCWD, toHostPath, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a second link fails on a taken name; the old
  // name goes only once the new one stands.
  if (link(fromHostPath, toHostPath) != 0) return errno;
  if (unlink(fromHostPath) == 0) return 0;
  int error = errno;
  unlink(toHostPath);
  return error;
}

int HostHoldLock(const char* hostPath, int waitSeconds) {
  int fd = open(hostPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  // A lock of the open file itself: released when the process ends and its descriptor closes.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const time_t deadline = now.tv_sec + waitSeconds;
  while (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      int error = errno;
      close(fd);
      return error;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec >= deadline) {
      close(fd);
      return kHostLockBusy;
    }
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 0;  // the descriptor stays open, and the lock held, until the process ends
}
