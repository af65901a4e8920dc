// The room of a drive, over POSIX: the file system's blocks free to this process.
#include <errno.h>
#include <sys/statvfs.h>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

int DosDiskFree(const char* dosDir, DosDiskSpace& space) {
  char host[kHostPathMax];
  const int resolved = dosshared::SearchDirectory(dosDir, host, sizeof host);
  if (resolved != kDosOk) return resolved;
  struct statvfs info;
  if (statvfs(host[0] == '\0' ? "/" : host, &info) != 0) {
    return DosErrorFromErrno(errno, HostOp::kOpen);
  }
  const int64_t unit =
      info.f_frsize != 0 ? static_cast<int64_t>(info.f_frsize) : static_cast<int64_t>(info.f_bsize);
  space.FreeBytes = static_cast<int64_t>(info.f_bavail) * unit;
  space.ClusterBytes = unit > 0 ? unit : 1;
  return kDosOk;
}
