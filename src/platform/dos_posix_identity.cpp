// Directories known by identity, and the room on a drive, over POSIX: a DOS path is resolved to
// its host directory, which stat (device and inode) and statvfs then describe. Also whether a
// host path names a file.
#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

namespace {

// The host directory of a DOS path that names a directory ("" is the current one).
int HostDirectoryOf(const char* dosPath, char* host, int cap) {
  return DosHostDirectory(dosPath[0] == '\0' ? "." : dosPath, host, cap);
}

}  // namespace

int DosDirIdentity(const char* dosPath, DosDirId& id) {
  char host[kHostPathMax];
  if (int error = HostDirectoryOf(dosPath, host, sizeof host); error != kDosOk) return error;
  struct stat info;
  if (stat(host[0] == '\0' ? "/" : host, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return kDosPathNotFound;
  }
  id.Volume = static_cast<uint64_t>(info.st_dev);
  id.Index = static_cast<uint64_t>(info.st_ino);
  return kDosOk;
}

int DosDiskFree(const char* dosDir, DosDiskSpace& space) {
  char host[kHostPathMax];
  if (int error = HostDirectoryOf(dosDir, host, sizeof host); error != kDosOk) return error;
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

bool DosIsHostFile(const char* hostPath) {
  struct stat info;
  return hostPath[0] == '/' && stat(hostPath, &info) == 0 && S_ISREG(info.st_mode);
}
