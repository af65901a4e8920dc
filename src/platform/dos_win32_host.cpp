// Host helpers of the DOS services over Win32: Windows errors as DOS error numbers, file
// attributes and DOS time stamps.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

namespace doswin32 {

// Sorts Windows error codes into the few DOS numbers callers return, and reads attributes, the
// null device's name and time stamps for the other Win32 parts. The operation counts only for
// codes the switch does not list. An existing file becomes access denied here, so callers that
// must report it as such, like DosCreateNew, test the Windows code themselves.
int DosErrorFromWin32(DWORD error, HostOp op) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kDosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
      return kDosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kDosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DIR_NOT_EMPTY:
      return kDosAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kDosInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kDosNotEnoughMemory;
    case ERROR_INVALID_DRIVE:
      return kDosInvalidDrive;
    case ERROR_NOT_SAME_DEVICE:
      return kDosNotSameDevice;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return kDosDiskWriteError;
    default:
      break;
  }
  return dosshared::DosErrorOfOtherFailure(op);
}

DWORD HostAttributes(const char* hostPath) {
  return GetFileAttributesA(hostPath);
}

// An exact match suffices because FullHostPath writes the bare name NUL for every spelling of the
// device it accepts.
bool IsNullDevice(const char* hostPath) {
  return std::strcmp(hostPath, "NUL") == 0;
}

uint32_t DosPackedTime(const FILETIME& written) {
  FILETIME local;
  WORD date = 0;
  WORD clock = 0;
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &clock)) {
    // Month 1 sits above the five day bits, so the date word is 33 and the result 0x00210000.
    return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00, the earliest DOS time stamp
  }
  // Widened first, since a date word from 0x8000 up would overflow a signed int when shifted.
  return static_cast<uint32_t>(date) << 16 | clock;
}

}  // namespace doswin32
