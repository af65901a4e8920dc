// Appending a whole record to a file (the run's log), and the process's number. Every record is
// one WriteFile to a handle opened with FILE_APPEND_DATA alone for it: Windows puts each such
// write at the end of the file in one piece, whatever other processes append at the same time.
#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

int DosAppendWhole(const char* path, const char* buf, int count) {
  char host[kHostPathMax];
  int result = DosHostPath(path, host, sizeof host);
  if (result != kDosOk) return result;
  const DWORD attributes = HostAttributes(host);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return kDosAccessDenied;
  }
  HANDLE file = CreateFileA(host, FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError(), HostOp::kOpen);
  if (GetFileType(file) != FILE_TYPE_DISK && !IsNullDevice(host)) {
    CloseHandle(file);
    return kDosAccessDenied;
  }
  DWORD written = 0;
  if (!WriteFile(file, buf, static_cast<DWORD>(count), &written, nullptr)) {
    result = DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  } else if (written != static_cast<DWORD>(count)) {
    result = kDosDiskWriteError;
  }
  if (!CloseHandle(file) && result == kDosOk)
    result = DosErrorFromWin32(GetLastError(), HostOp::kWrite);
  return result;
}

int32_t DosProcessId() {
  return static_cast<int32_t>(GetCurrentProcessId());
}

bool DosProcessRuns(int32_t id) {
  if (id <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}
