// The tools' host services over Win32; see tool_host.h.
#include <windows.h>

#include <cerrno>

#include "common/tool_host.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The <cerrno> number of the last Windows error.
int LastErrorNumber() {
  switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EACCES;
  }
}

}  // namespace

int HostRenameNoReplace(const char* fromHostPath, const char* toHostPath) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name.
  return MoveFileExA(fromHostPath, toHostPath, 0) ? 0 : LastErrorNumber();
}

int HostHoldLock(const char* hostPath, int waitSeconds) {
  HANDLE file = CreateFileA(hostPath, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorNumber();
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitSeconds) * 1000;
  for (;;) {
    OVERLAPPED at = {};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return 0;  // the handle stays open, and the lock held, until the process ends
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) {
      int error = LastErrorNumber();
      CloseHandle(file);
      return error;
    }
    if (GetTickCount64() >= deadline) {
      CloseHandle(file);
      return kHostLockBusy;
    }
    Sleep(20);
  }
}
