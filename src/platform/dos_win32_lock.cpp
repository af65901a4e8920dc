// One run at a time on a directory, over Win32: a byte-range lock (LockFileEx) on a lock file in
// it. The lock belongs to the open handle, which no child inherits and which the system closes
// when the process ends in any way, so a killed holder never leaves the directory locked.
//
// The holder deletes the lock file at its end, while it still holds the lock. A deleted file
// keeps its name until its last handle is closed, and cannot be opened meanwhile: a waiter that
// already had it open may take its lock when the holder ends, and any other waits (its open is
// refused) until that waiter has ended too. So at any time at most one process holds the lock.
// A tool's lock on a host file (DosHostLockFile) is the same lock on a file that stays.
#include <windows.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

// A dot-file, hidden: no DOS name, so no header, part or arrival can take it.
constexpr char kLockFileName[] = ".parlowen-lock";
constexpr DWORD kPollMilliseconds = 50;

HANDLE gLock = INVALID_HANDLE_VALUE;
char gLockPath[kHostPathMax];

// One try at the lock file at path: 0 when locked (file set), 33 when another process holds
// it, or the DOS error of the open.
int TryLock(const char* path, DWORD attributes, HANDLE& file) {
  HANDLE opened = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, attributes, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A lock file that its holder deleted as it ended, still open in a waiter.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return kDosLockViolation;
    return DosErrorFromWin32(error, HostOp::kOpen);
  }
  OVERLAPPED at = {};
  if (!LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(opened);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? kDosLockViolation
                                                                      : kDosAccessDenied;
  }
  file = opened;
  return kDosOk;
}

// Tries the lock file at path until it is locked, for waitSeconds at most and less when a
// keyboard break is pending.
int WaitForLock(const char* path, DWORD attributes, int waitSeconds, HANDLE& file) {
  const ULONGLONG end = GetTickCount64() + 1000ULL * static_cast<ULONGLONG>(waitSeconds);
  for (;;) {
    const int result = TryLock(path, attributes, file);
    if (result != kDosLockViolation) return result;
    if (GetTickCount64() >= end || BreakPending()) return kDosLockViolation;
    Sleep(kPollMilliseconds);
  }
}

}  // namespace

int DosLockDirectory(const char* dosDir) {
  if (gLock != INVALID_HANDLE_VALUE) return kDosOk;
  char hostDir[kHostPathMax];
  const int resolved = dosshared::SearchDirectory(dosDir, hostDir, sizeof hostDir);
  if (resolved != kDosOk) return resolved;
  const DWORD attributes = HostAttributes(hostDir);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return kDosPathNotFound;
  }
  int length = static_cast<int>(std::strlen(hostDir));
  while (length > 0 && hostDir[length - 1] == '\\') --length;
  if (length + 1 + static_cast<int>(sizeof kLockFileName) > kHostPathMax) return kDosPathNotFound;
  std::memcpy(gLockPath, hostDir, static_cast<size_t>(length));
  gLockPath[length] = '\\';
  std::memcpy(gLockPath + length + 1, kLockFileName, sizeof kLockFileName);
  return WaitForLock(gLockPath, FILE_ATTRIBUTE_HIDDEN, DosLockWaitSeconds(), gLock);
}

int DosHostLockFile(const char* hostPath, int waitSeconds) {
  HANDLE file = INVALID_HANDLE_VALUE;  // stays open, and the lock held, until the process ends
  return WaitForLock(hostPath, FILE_ATTRIBUTE_NORMAL, waitSeconds, file);
}

namespace doswin32 {

void ReleaseDirectoryLock() {
  if (gLock == INVALID_HANDLE_VALUE) return;
  DeleteFileA(gLockPath);
  CloseHandle(gLock);
  gLock = INVALID_HANDLE_VALUE;
}

}  // namespace doswin32
