// Drives, the current directory and DOS paths over Win32. Windows keeps drive letters, a current
// directory per drive and names matched without regard to case itself, so a DOS path is nearly
// a host path already: this checks what DOS forbids and what must exist, and makes it full.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

namespace doswin32 {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool DriveExists(char drive) {
  char letter = DosUpper(drive);
  if (letter < 'A' || letter > 'Z') return false;
  return ((GetLogicalDrives() >> (letter - 'A')) & 1u) != 0;
}

// The DOS form of a full Windows path's directories below its drive's root: capitals.
void DosFormBelowRoot(const char* full, char* out, int cap) {
  const char* rest = full + 2;
  while (IsSeparator(*rest)) ++rest;
  int length = 0;
  for (; *rest != '\0' && length < cap - 1; ++rest) out[length++] = DosUpper(*rest);
  while (length > 0 && out[length - 1] == '\\') --length;
  out[length] = '\0';
}

// Checks each component of the path after its drive: a character DOS forbids is 2 in the last
// component of a name, 3 in a directory. Tells whether the last component is the null device.
int CheckComponents(const char* rest, bool wholeIsDirectory, bool& nullDevice) {
  nullDevice = false;
  const char* p = rest;
  while (*p != '\0') {
    while (IsSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    bool forbidden = false;
    while (*p != '\0' && !IsSeparator(*p)) forbidden = IsForbiddenNameChar(*p++) || forbidden;
    const char* q = p;
    while (IsSeparator(*q)) ++q;
    bool last = *q == '\0';
    if (forbidden) return last && !wholeIsDirectory ? kDosFileNotFound : kDosPathNotFound;
    if (last) nullDevice = IsNullDeviceName(start, static_cast<int>(p - start));
  }
  return kDosOk;
}

bool IsHostDirectory(const char* host) {
  DWORD attributes = HostAttributes(host);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the directory that holds a full path's last component exists.
bool ParentExists(const char* full) {
  char parent[MAX_PATH + 1];
  CopyCut(full, parent, sizeof parent);
  char* last = std::strrchr(parent, '\\');
  if (last == nullptr) return false;
  if (last == parent + 2) {
    last[1] = '\0';  // the drive's root: "C:\"
  } else {
    *last = '\0';
  }
  return IsHostDirectory(parent);
}

}  // namespace

int FullHostPath(const char* dosPath, bool wholeIsDirectory, char* hostOut, int cap) {
  if (cap <= 1) return kDosPathNotFound;
  char given[kDosPathMax + 1];
  int length = static_cast<int>(std::strlen(dosPath));
  if (length > kDosPathMax) return kDosPathNotFound;
  for (int i = 0; i <= length; ++i) given[i] = dosPath[i] == '/' ? '\\' : dosPath[i];
  const char* rest = given;
  if (given[0] != '\0' && given[1] == ':') {
    if (!DriveExists(given[0])) return kDosInvalidDrive;
    rest = given + 2;
  }
  bool nullDevice = false;
  int checked = CheckComponents(rest, wholeIsDirectory, nullDevice);
  if (checked != kDosOk) return checked;
  if (nullDevice) {
    if (wholeIsDirectory) return kDosPathNotFound;  // the null device is no directory
    CopyCut("NUL", hostOut, cap);
    return kDosOk;
  }
  // An empty path, or a drive alone, is the current directory (of that drive).
  if (rest[0] == '\0' && rest - given + 1 < static_cast<int>(sizeof given)) {
    given[rest - given] = '.';
    given[rest - given + 1] = '\0';
  }
  char full[MAX_PATH + 1];
  DWORD fullLength = GetFullPathNameA(given, sizeof full, full, nullptr);
  if (fullLength == 0 || fullLength >= sizeof full || full[1] != ':') return kDosPathNotFound;
  bool isRoot = fullLength == 3;
  if (wholeIsDirectory || isRoot) {
    if (!IsHostDirectory(full)) return kDosPathNotFound;
  } else if (!ParentExists(full)) {
    return kDosPathNotFound;
  }
  if (static_cast<int>(fullLength) >= cap) return kDosPathNotFound;
  CopyCut(full, hostOut, cap);
  return kDosOk;
}

}  // namespace doswin32

using namespace doswin32;

char DosCurrentDrive() {
  char cwd[MAX_PATH + 1];
  DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
  if (length == 0 || length >= sizeof cwd || cwd[1] != ':') return 'C';
  return DosUpper(cwd[0]);
}

bool DosCurrentDir(char drive, char* buf, int cap) {
  if (!DriveExists(drive)) return false;
  // The full path of the drive alone is its current directory, kept by Windows per drive.
  char given[3] = {DosUpper(drive), ':', '\0'};
  char full[MAX_PATH + 1];
  DWORD length = GetFullPathNameA(given, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full || full[1] != ':') return false;
  DosFormBelowRoot(full, buf, cap);
  return true;
}

int DosHostPath(const char* dosPath, char* hostOut, int cap) {
  return FullHostPath(dosPath, false, hostOut, cap);
}

int DosPathFromHost(const char* hostPath, char* dosOut, int cap) {
  int length = static_cast<int>(std::strlen(hostPath));
  bool absolute = length >= 3 && hostPath[1] == ':' && IsSeparator(hostPath[2]);
  if (!absolute || !DriveExists(hostPath[0]) || length >= cap) return kDosPathNotFound;
  for (int i = 0; i <= length; ++i) dosOut[i] = hostPath[i] == '/' ? '\\' : hostPath[i];
  dosOut[0] = DosUpper(dosOut[0]);
  return kDosOk;
}
