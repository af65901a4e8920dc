// Host helpers of the DOS services: reading directories without the heap, host errors as DOS
// error numbers, the read-only rule and DOS time stamps.
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

namespace dosposix {

namespace {

// One buffer for every directory scan. opendir would take a buffer of this size from the heap.
alignas(8) char gDirBuffer[32768];
bool gScanOpen = false;
long gScansOpened = 0;

// Offsets of the fields of a struct linux_dirent64 record.
constexpr int kDirentRecLen = 16;
constexpr int kDirentType = 18;
constexpr int kDirentName = 19;

}  // namespace

bool OpenDirScan(const char* hostDir, DirScan& scan) {
  if (gScanOpen) {
    // Scans share one buffer; a nested scan would be a fault in these services.
    static const char kMessage[] = "DOS services: nested directory scan\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    std::abort();
  }
  scan.fd = open(hostDir[0] != '\0' ? hostDir : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  scan.pos = 0;
  scan.end = 0;
  if (scan.fd < 0) return false;  // errno tells why
  gScanOpen = true;
  ++gScansOpened;
  return true;
}

long DirScansOpened() {
  return gScansOpened;
}

const char* NextDirEntry(DirScan& scan, unsigned char& type) {
  for (;;) {
    if (scan.pos >= scan.end) {
      long got = syscall(SYS_getdents64, scan.fd, gDirBuffer, sizeof gDirBuffer);
      if (got <= 0) return nullptr;
      scan.pos = 0;
      scan.end = static_cast<int>(got);
    }
    char* record = gDirBuffer + scan.pos;
    unsigned short length;
    std::memcpy(&length, record + kDirentRecLen, sizeof length);
    scan.pos += length;
    const char* name = record + kDirentName;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    type = static_cast<unsigned char>(record[kDirentType]);
    return name;
  }
}

void CloseDirScan(DirScan& scan) {
  if (scan.fd >= 0) {
    close(scan.fd);
    gScanOpen = false;
  }
  scan.fd = -1;
}

int ResourceError(int error) {
  if (error == EMFILE || error == ENFILE) return kDosTooManyOpenFiles;
  if (error == ENOMEM) return kDosNotEnoughMemory;
  return kDosOk;
}

int DosErrorFromErrno(int error, HostOp op) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
      return kDosDiskWriteError;
    case EXDEV:
      return kDosNotSameDevice;
    default:
      break;
  }
  return dosshared::DosErrorOfOtherFailure(op);
}

bool ModeAllowsWrite(const struct stat& info) {
  // The programs never change their user or group: asked once, not at every file opened.
  static bool asked = false;
  static uid_t user;
  static gid_t group;
  if (!asked) {
    user = geteuid();
    group = getegid();
    asked = true;
  }
  if (user == 0) return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
  if (info.st_gid == group) return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

void FollowTimeZone() {
  static bool loaded = false;
  static bool wasSet = false;
  static char lastValue[256];
  const char* value = getenv("TZ");
  const bool set = value != nullptr;
  const bool fits = !set || std::strlen(value) < sizeof lastValue;
  if (loaded && fits && set == wasSet && (!set || std::strcmp(value, lastValue) == 0)) return;
  tzset();
  loaded = fits;
  wasSet = set;
  if (set && fits) std::strcpy(lastValue, value);
}

uint32_t DosPackedTime(long seconds) {
  time_t when = static_cast<time_t>(seconds);
  FollowTimeZone();  // the same zone as the date
  struct tm local;
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00, the earliest DOS time stamp
  }
  uint32_t year = static_cast<uint32_t>(local.tm_year - 80);
  if (year > 127) year = 127;
  uint32_t date = year << 9 | static_cast<uint32_t>(local.tm_mon + 1) << 5 |
                  static_cast<uint32_t>(local.tm_mday);
  uint32_t clock = static_cast<uint32_t>(local.tm_hour) << 11 |
                   static_cast<uint32_t>(local.tm_min) << 5 |
                   static_cast<uint32_t>(local.tm_sec / 2);
  return date << 16 | clock;
}

bool JoinHostPath(const char* dir, const char* name, char* out, int cap) {
  return dosshared::JoinWithSeparator(dir, name, '/', out, cap);
}

}  // namespace dosposix
