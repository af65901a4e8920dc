// One run at a time on a directory, over Win32: a byte-range lock (LockFileEx) on a lock file in
// it. The lock belongs to the open handle, which no child inherits and which the system closes
// when the process ends in any way, so a killed holder never leaves the directory locked.
//
// The holder deletes the lock file at its end, while it still holds the lock. A deleted file
// keeps its name until its last handle is closed, and cannot be opened meanwhile: a waiter that
// already had it open may take its lock when the holder ends, and any other waits (its open is
// refused) until that waiter has ended too. So at any time at most one process holds the lock.
// A tool's lock on a host file (DosHostLockFile) is the same lock on a file that stays.
//
// The locked byte lies far past the end of the file, so that what its holder writes into it
// (DosWriteLockFile) stays readable through another handle while the lock is held. Content left
// in it keeps the file at the end of the run, so that the next run finds it. Small hidden files
// beside it are written whole through a temporary file and read whole (DosWriteHiddenFile,
// DosReadHiddenFile); their callers name them.
#include <windows.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

constexpr DWORD kPollMilliseconds = 50;
// The locked byte: beyond any note.
constexpr DWORD kLockedByte = 0x7FFFFFFF;

HANDLE gLock = INVALID_HANDLE_VALUE;
char gLockPath[kHostPathMax];

// Something other than an ordinary file under the name: a directory, a link (a reparse point).
bool NameTakenByOther(const char* path) {
  const DWORD found = GetFileAttributesA(path);
  return found != INVALID_FILE_ATTRIBUTES &&
         (found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// What an open lock file is: the directory's own, an ordinary file of one name; one its holder
// deleted as it ended, between this process's open and this look (no name left); or something
// else. One look, so that a deletion cannot fall between two.
enum class LockFileKind { kOwn, kRemoved, kOther };

LockFileKind KindOfOpenLockFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return LockFileKind::kOther;
  }
  if (info.nNumberOfLinks == 0) return LockFileKind::kRemoved;
  return info.nNumberOfLinks == 1 ? LockFileKind::kOwn : LockFileKind::kOther;
}

bool OwnOrdinaryFile(HANDLE file) {
  return KindOfOpenLockFile(file) == LockFileKind::kOwn;
}

// One try at the lock file at path: 0 when locked (file set), 33 when another process holds
// it, 80 when something else lies under its name, or the DOS error of the open.
int TryLock(const char* path, DWORD attributes, HANDLE& file) {
  if (NameTakenByOther(path)) return kDosFileExists;
  HANDLE opened = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A lock file that its holder deleted as it ended, still open in a waiter.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return kDosLockViolation;
    return DosErrorFromWin32(error, HostOp::kOpen);
  }
  const LockFileKind kind = KindOfOpenLockFile(opened);
  if (kind != LockFileKind::kOwn) {
    CloseHandle(opened);
    // A deleted one: the next try opens the name afresh.
    return kind == LockFileKind::kRemoved ? kDosLockViolation : kDosFileExists;
  }
  OVERLAPPED at = {};
  at.Offset = kLockedByte;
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

// The host path of the hidden file `name` beside the lock file of the directory held locked.
bool BesideLockFile(const char* name, char* out) {
  const char* slash = std::strrchr(gLockPath, '\\');
  if (slash == nullptr) return false;
  const size_t length = static_cast<size_t>(slash - gLockPath) + 1;
  if (length + std::strlen(name) + 1 > static_cast<size_t>(kHostPathMax)) return false;
  std::memcpy(out, gLockPath, length);
  std::memcpy(out + length, name, std::strlen(name) + 1);
  return true;
}

}  // namespace

int DosLockDirectory(const char* dosDir, const char* lockName) {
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
  const int nameLength = static_cast<int>(std::strlen(lockName));
  if (length + 1 + nameLength + 1 > kHostPathMax) return kDosPathNotFound;
  std::memcpy(gLockPath, hostDir, static_cast<size_t>(length));
  gLockPath[length] = '\\';
  std::memcpy(gLockPath + length + 1, lockName, static_cast<size_t>(nameLength) + 1);
  return WaitForLock(gLockPath, FILE_ATTRIBUTE_HIDDEN, DosLockWaitSeconds(), gLock);
}

int DosWriteLockFile(const char* text, int count) {
  if (gLock == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(gLock, start, nullptr, FILE_BEGIN) || !SetEndOfFile(gLock)) {
    return DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  }
  if (count == 0) return kDosOk;
  DWORD written = 0;
  if (!WriteFile(gLock, text, static_cast<DWORD>(count), &written, nullptr)) {
    return DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  }
  return written == static_cast<DWORD>(count) ? kDosOk : kDosDiskWriteError;
}

int DosRemoveHiddenFile(const char* name) {
  if (gLock == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
  char path[kHostPathMax];
  if (!BesideLockFile(name, path)) return kDosPathNotFound;
  if (NameTakenByOther(path)) return kDosFileExists;
  if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) return kDosOk;
  return DosErrorFromWin32(GetLastError(), HostOp::kWrite);
}

int DosWriteHiddenFile(const char* name, const char* temporaryName, const char* text, int count) {
  if (gLock == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
  char path[kHostPathMax];
  char temporary[kHostPathMax];
  if (!BesideLockFile(name, path) || !BesideLockFile(temporaryName, temporary)) {
    return kDosPathNotFound;
  }
  // A temporary file of its own, written and flushed before it takes the memory's name, so that
  // a process killed anywhere leaves the old memory or the new one, whole.
  if (NameTakenByOther(temporary) || NameTakenByOther(path)) return kDosFileExists;
  DeleteFileA(temporary);
  if (count == 0) {
    if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) return kDosOk;
    return DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  }
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError(), HostOp::kOpen);
  int result = kDosOk;
  DWORD written = 0;
  if (count > 0 && !WriteFile(file, text, static_cast<DWORD>(count), &written, nullptr)) {
    result = DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  } else if (count > 0 && written != static_cast<DWORD>(count)) {
    result = kDosDiskWriteError;
  }
  if (result == kDosOk && !FlushFileBuffers(file)) {
    result = DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  }
  CloseHandle(file);
  if (result == kDosOk &&
      !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  }
  if (result != kDosOk) DeleteFileA(temporary);
  return result;
}

int DosReadHiddenFile(const char* dosDir, const char* name, char* buf, int cap, int& length) {
  length = 0;
  if (cap > 0) buf[0] = '\0';
  char hostDir[kHostPathMax];
  const int resolved = dosshared::SearchDirectory(dosDir, hostDir, sizeof hostDir);
  if (resolved != kDosOk) return resolved;
  char path[kHostPathMax];
  int dirLength = static_cast<int>(std::strlen(hostDir));
  while (dirLength > 0 && hostDir[dirLength - 1] == '\\') --dirLength;
  if (dirLength + 1 + static_cast<int>(std::strlen(name)) + 1 > kHostPathMax) {
    return kDosPathNotFound;
  }
  std::memcpy(path, hostDir, static_cast<size_t>(dirLength));
  path[dirLength] = '\\';
  std::memcpy(path + dirLength + 1, name, std::strlen(name) + 1);
  if (NameTakenByOther(path)) return kDosFileExists;
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // No file, or a lock file that its holder deleted as it ended: nothing.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED) return kDosOk;
    return DosErrorFromWin32(error, HostOp::kOpen);
  }
  int result = kDosOk;
  if (!OwnOrdinaryFile(file)) {
    result = kDosFileExists;
  } else {
    while (length < cap - 1) {
      DWORD got = 0;
      if (!ReadFile(file, buf + length, static_cast<DWORD>(cap - 1 - length), &got, nullptr)) {
        result = DosErrorFromWin32(GetLastError(), HostOp::kRead);
        break;
      }
      if (got == 0) break;
      length += static_cast<int>(got);
    }
  }
  CloseHandle(file);
  if (result != kDosOk) length = 0;
  if (cap > 0) buf[length] = '\0';
  return result;
}

int DosHostLockFile(const char* hostPath, int waitSeconds) {
  HANDLE file = INVALID_HANDLE_VALUE;  // stays open, and the lock held, until the process ends
  return WaitForLock(hostPath, FILE_ATTRIBUTE_NORMAL, waitSeconds, file);
}

namespace doswin32 {

void ReleaseDirectoryLock() {
  if (gLock == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size = {};
  const bool noteLeft = GetFileSizeEx(gLock, &size) && size.QuadPart > 0;
  if (!noteLeft) DeleteFileA(gLockPath);
  CloseHandle(gLock);
  gLock = INVALID_HANDLE_VALUE;
}

}  // namespace doswin32
