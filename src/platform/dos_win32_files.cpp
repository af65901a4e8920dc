// Files over Win32: open, create, append, read, write, close, delete and rename with DOS error
// numbers. DOS handles are small numbers: 0, 1 and 2 are standard input, output and error, as
// on DOS, and the files opened here take entries from 5 on of a fixed table of Windows handles.
// Files are opened for sharing in every way, so that a file open in one place can still be
// read, renamed or deleted in another, as on DOS with SHARE not loaded.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

constexpr int kHandleCount = 64;
HANDLE gHandles[kHandleCount];
bool gHandleUsed[kHandleCount];

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr int kFirstFileHandle = 5;  // after DOS's standard input, output, error, AUX and PRN

// The standard handle that DOS handle 0, 1 or 2 stands for; 0 for any other.
DWORD StandardHandleOf(int handle) {
  switch (handle) {
    case 0:
      return STD_INPUT_HANDLE;
    case 1:
      return STD_OUTPUT_HANDLE;
    case 2:
      return STD_ERROR_HANDLE;
    default:
      return 0;
  }
}

int TakeHandleSlot() {
  for (int i = kFirstFileHandle; i < kHandleCount; ++i) {
    if (!gHandleUsed[i]) return i;
  }
  return kNoHandle;
}

int LastError(HostOp op) {
  return DosErrorFromWin32(GetLastError(), op);
}

// Opens a host path into a free slot of the table.
int OpenHost(const char* host, DWORD access, DWORD disposition, int& handle) {
  int slot = TakeHandleSlot();
  if (slot == kNoHandle) return kDosTooManyOpenFiles;
  HANDLE file =
      CreateFileA(host, access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(HostOp::kOpen);
  // A device or a pipe under a file's name (CON, AUX, COM1, a named pipe) would hold the run in
  // its first read or write: only a disk file is taken, and the null device.
  if (GetFileType(file) != FILE_TYPE_DISK && !IsNullDevice(host)) {
    CloseHandle(file);
    return kDosAccessDenied;
  }
  gHandles[slot] = file;
  gHandleUsed[slot] = true;
  handle = slot;
  return kDosOk;
}

// Whether a handle is one of the table's open entries.
bool IsOpen(int handle) {
  return handle >= kFirstFileHandle && handle < kHandleCount && gHandleUsed[handle];
}

// The Windows handle to read or write for a DOS handle, or INVALID_HANDLE_VALUE.
HANDLE StreamOf(int handle) {
  if (DWORD which = StandardHandleOf(handle); which != 0) {
    HANDLE standard = GetStdHandle(which);
    return standard == nullptr ? INVALID_HANDLE_VALUE : standard;
  }
  return IsOpen(handle) ? gHandles[handle] : INVALID_HANDLE_VALUE;
}

// Whether an existing entry (never the null device) has one of the attribute bits.
bool HasAttribute(const char* host, DWORD bits) {
  if (IsNullDevice(host)) return false;
  DWORD attributes = HostAttributes(host);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & bits) != 0;
}

// Opens for writing; a directory or a read-only file is 5.
int OpenForWriting(const char* dosPath, DWORD disposition, int& handle) {
  char host[kHostPathMax];
  int result = dosshared::HostPathToOpen(dosPath, host, handle);
  if (result != kDosOk) return result;
  if (HasAttribute(host, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    return kDosAccessDenied;
  }
  return OpenHost(host, GENERIC_WRITE, disposition, handle);
}

// The attributes of a file that delete and rename may act on: 0 and its attributes, or the
// DOS error (5 for a directory, the null device or, with writable, a read-only file).
int PlainFile(const char* host, bool writable, DWORD& attributes) {
  if (IsNullDevice(host)) return kDosAccessDenied;
  attributes = HostAttributes(host);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError(HostOp::kOpen);
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return kDosAccessDenied;
  }
  if (writable && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return kDosAccessDenied;
  return kDosOk;
}

}  // namespace

namespace doswin32 {

HANDLE HandleOf(int handle) {
  return StreamOf(handle);
}

}  // namespace doswin32

int DosOpenRead(const char* dosPath, int& handle) {
  char host[kHostPathMax];
  int result = dosshared::HostPathToOpen(dosPath, host, handle);
  if (result != kDosOk) return result;
  if (HasAttribute(host, FILE_ATTRIBUTE_DIRECTORY)) return kDosAccessDenied;
  return OpenHost(host, GENERIC_READ, OPEN_EXISTING, handle);
}

int DosCreate(const char* dosPath, int& handle) {
  return OpenForWriting(dosPath, CREATE_ALWAYS, handle);
}

int DosOpenAppend(const char* dosPath, int& handle) {
  int result = OpenForWriting(dosPath, OPEN_ALWAYS, handle);
  if (result != kDosOk) return result;
  LARGE_INTEGER none = {};
  if (!SetFilePointerEx(gHandles[handle], none, nullptr, FILE_END)) {
    int error = LastError(HostOp::kWrite);
    DosClose(handle);
    handle = kNoHandle;
    return error;
  }
  return kDosOk;
}

int DosRead(int handle, char* buf, int count, int& got) {
  got = 0;
  HANDLE stream = StreamOf(handle);
  if (stream == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
  if (count <= 0) return kDosOk;
  DWORD read = 0;
  if (!ReadFile(stream, buf, static_cast<DWORD>(count), &read, nullptr)) {
    // The writing end of a pipe closed: the end of the input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return kDosOk;
    return LastError(HostOp::kRead);
  }
  got = static_cast<int>(read);
  return kDosOk;
}

int DosWrite(int handle, const char* buf, int count) {
  HANDLE stream = StreamOf(handle);
  if (stream == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
  int done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!WriteFile(stream, buf + done, static_cast<DWORD>(count - done), &written, nullptr)) {
      return LastError(HostOp::kWrite);
    }
    if (written == 0) return kDosDiskWriteError;
    done += static_cast<int>(written);
  }
  return kDosOk;
}

int DosClose(int handle) {
  if (StandardHandleOf(handle) != 0) return kDosOk;  // the standard streams stay open
  if (!IsOpen(handle)) return kDosInvalidHandle;
  // The entry is released even when closing reports an error, so it is never retried.
  gHandleUsed[handle] = false;
  if (!CloseHandle(gHandles[handle])) return LastError(HostOp::kWrite);
  return kDosOk;
}

int DosSetFileTime(int handle, uint32_t packed) {
  if (!IsOpen(handle)) return kDosInvalidHandle;
  FILETIME local;
  FILETIME written;
  if (!DosDateTimeToFileTime(static_cast<WORD>(packed >> 16), static_cast<WORD>(packed & 0xFFFFu),
                             &local) ||
      !LocalFileTimeToFileTime(&local, &written)) {
    return kDosAccessDenied;
  }
  if (!SetFileTime(gHandles[handle], nullptr, nullptr, &written)) return LastError(HostOp::kWrite);
  return kDosOk;
}

int DosDelete(const char* dosPath) {
  char host[kHostPathMax];
  int result = DosHostPath(dosPath, host, sizeof host);
  if (result != kDosOk) return result;
  DWORD attributes = 0;
  result = PlainFile(host, true, attributes);
  if (result != kDosOk) return result;
  if (!DeleteFileA(host)) return LastError(HostOp::kOpen);
  return kDosOk;
}

namespace {

// Whether a rename may act: the file to rename a plain file, the target no device.
int RenameMayAct(const char* from, const char* to) {
  DWORD attributes = 0;
  int result = PlainFile(from, false, attributes);
  if (result != kDosOk) return result;
  return IsNullDevice(to) ? kDosAccessDenied : kDosOk;
}

}  // namespace

int DosRename(const char* fromDosPath, const char* toDosPath) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  int result = dosshared::HostPathsOf(fromDosPath, toDosPath, from, to);
  if (result == kDosOk) result = RenameMayAct(from, to);
  if (result != kDosOk) return result;
  // A rename onto the file itself, in any letter case, changes nothing.
  if (lstrcmpiA(from, to) == 0) return kDosOk;
  DWORD target = HostAttributes(to);
  if (target != INVALID_FILE_ATTRIBUTES) {
    result = PlainFile(to, true, target);
    if (result != kDosOk) return result;
  }
  if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return LastError(HostOp::kOpen);
  return kDosOk;
}

int DosCreateNew(const char* dosPath, int& handle) {
  char host[kHostPathMax];
  int result = dosshared::HostPathToOpen(dosPath, host, handle);
  if (result != kDosOk) return result;
  result = OpenHost(host, GENERIC_WRITE, CREATE_NEW, handle);
  if (result != kDosOk &&
      (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
    return kDosFileExists;
  }
  return result;
}

int DosHostRenameNew(const char* from, const char* to) {
  int result = RenameMayAct(from, to);
  if (result != kDosOk) return result;
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file, in one step.
  if (MoveFileExA(from, to, 0)) return kDosOk;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return kDosFileExists;
  return DosErrorFromWin32(error, HostOp::kOpen);
}

int DosRenameNew(const char* fromDosPath, const char* toDosPath) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  int result = dosshared::HostPathsOf(fromDosPath, toDosPath, from, to);
  if (result != kDosOk) return result;
  return DosHostRenameNew(from, to);
}

int DosMakeDir(const char* dosPath) {
  char host[kHostPathMax];
  int result = DosHostPath(dosPath, host, sizeof host);
  if (result != kDosOk) return result;
  if (CreateDirectoryA(host, nullptr)) return kDosOk;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return kDosAccessDenied;
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return kDosPathNotFound;
  return DosErrorFromWin32(error, HostOp::kOpen);
}

bool DosHostDirWritable(const char* hostDir) {
  // A directory's read-only attribute does not keep files from being made in it on Windows;
  // what the access rules of the volume allow shows only when a file is made.
  DWORD attributes = GetFileAttributesA(hostDir);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace dosshared {

// The Win32 layer keeps no resolved directories: every path is looked at as it is used.
void BeginOneMoment() {}
void EndOneMoment() {}

}  // namespace dosshared
