// Appending a whole record to a file (the run's log), and the process's number. Every record is
// one write to a descriptor opened with O_APPEND for it alone: the host puts each such write at
// the end of the file in one piece, whatever other processes append at the same time.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

namespace {

// The host path of a host path as given, or of a DOS path resolved.
int AppendHostPath(const char* path, char* host, int cap) {
  if (path[0] != '/') return DosHostPath(path, host, cap);
  CopyCut(path, host, cap);
  return kDosOk;
}

// One write of all the bytes; a write cut short (a full disk) is 101.
int WriteOnce(int fd, const char* buf, int count) {
  for (;;) {
    ssize_t n = write(fd, buf, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, HostOp::kWrite);
    return n == count ? kDosOk : kDosDiskWriteError;
  }
}

}  // namespace

int DosAppendWhole(const char* path, const char* buf, int count) {
  char host[kHostPathMax];
  int result = AppendHostPath(path, host, sizeof host);
  if (result != kDosOk) return result;
  struct stat info;
  const bool existed = stat(host, &info) == 0;
  if (existed && (S_ISDIR(info.st_mode) || !ModeAllowsWrite(info))) return kDosAccessDenied;
  if (!existed) ListingBeforeChange(host);
  int fd = -1;
  result = OpenWithoutWaiting(host, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666,
                              false, fd);
  if (!existed) ListingAfterChange(host, fd >= 0);
  if (result != kDosOk) return result;
  result = WriteOnce(fd, buf, count);
  if (close(fd) != 0 && result == kDosOk) result = DosErrorFromErrno(errno, HostOp::kWrite);
  return result;
}

int32_t DosProcessId() {
  return static_cast<int32_t>(getpid());
}

namespace {

// Whether the process has ended and waits only to be reaped (Linux's /proc says so; where there
// is no /proc, a process that answers is taken to run).
bool EndedButNotReaped(int32_t id) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(id));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[512];
  const ssize_t got = read(fd, line, sizeof line - 1);
  close(fd);
  if (got <= 0) return false;
  line[got] = '\0';
  // "pid (name) S ...": the state follows the last parenthesis (a name may hold one).
  const char* last = std::strrchr(line, ')');
  return last != nullptr && last[1] == ' ' && (last[2] == 'Z' || last[2] == 'X');
}

}  // namespace

bool DosProcessRuns(int32_t id) {
  if (id <= 0) return false;
  if (kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM) return false;
  return !EndedButNotReaped(id);
}
