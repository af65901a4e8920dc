// The room of a drive, over Win32: the bytes free to this process and the cluster size.
#include <windows.h>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

int DosDiskFree(const char* dosDir, DosDiskSpace& space) {
  char host[kHostPathMax];
  const int resolved = dosshared::SearchDirectory(dosDir, host, sizeof host);
  if (resolved != kDosOk) return resolved;
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExA(host, &available, nullptr, nullptr) == 0) {
    return DosErrorFromWin32(GetLastError(), HostOp::kOpen);
  }
  space.FreeBytes = static_cast<int64_t>(available.QuadPart);
  space.ClusterBytes = 1;
  return kDosOk;
}
