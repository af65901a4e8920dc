// Directories known by identity, and the room on a drive, over Win32: a directory opened with
// backup semantics gives its volume serial number and file index; GetDiskFreeSpaceExW and
// GetDiskFreeSpaceW the room of its volume.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The full Windows path of a DOS path that names a directory ("" is the current one).
int HostDirectoryOf(const char* dosPath, char* host, int cap) {
  return FullHostPath(dosPath[0] == '\0' ? "." : dosPath, true, host, cap);
}

// A path in UTF-16 for the wide calls; false when it does not fit.
bool Widen(const char* host, wchar_t* out, int cap) {
  return MultiByteToWideChar(CP_ACP, 0, host, -1, out, cap) > 0;
}

// The root of the volume that holds a full path, closed with a backslash ("C:\").
bool VolumeRootOf(const char* host, wchar_t* root, int cap) {
  wchar_t wide[MAX_PATH + 1];
  if (!Widen(host, wide, MAX_PATH + 1)) return false;
  return GetVolumePathNameW(wide, root, static_cast<DWORD>(cap)) != 0;
}

}  // namespace

int DosDirIdentity(const char* dosPath, DosDirId& id) {
  char host[MAX_PATH + 1];
  if (int error = HostDirectoryOf(dosPath, host, sizeof host); error != kDosOk) return error;
  HANDLE dir =
      CreateFileA(host, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return kDosPathNotFound;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(dir, &info) != 0;
  CloseHandle(dir);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kDosPathNotFound;
  id.Volume = info.dwVolumeSerialNumber;
  id.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return kDosOk;
}

int DosDiskFree(const char* dosDir, DosDiskSpace& space) {
  char host[MAX_PATH + 1];
  if (int error = HostDirectoryOf(dosDir, host, sizeof host); error != kDosOk) return error;
  wchar_t wide[MAX_PATH + 1];
  if (!Widen(host, wide, MAX_PATH + 1)) return kDosPathNotFound;
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExW(wide, &available, nullptr, nullptr) == 0) {
    return DosErrorFromWin32(GetLastError(), HostOp::kOpen);
  }
  space.FreeBytes = static_cast<int64_t>(available.QuadPart);
  space.ClusterBytes = 1;
  wchar_t root[MAX_PATH + 1];
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD clusters = 0;
  if (VolumeRootOf(host, root, MAX_PATH + 1) &&
      GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) != 0) {
    const int64_t unit = static_cast<int64_t>(sectorsPerCluster) * bytesPerSector;
    if (unit > 0) space.ClusterBytes = unit;
  }
  return kDosOk;
}

bool DosIsHostFile(const char* hostPath) {
  const DWORD attributes = GetFileAttributesA(hostPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
