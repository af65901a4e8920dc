// The drive map and DOS names: drive letters mapped to host directories (PARLOWEN_DRIVES), the
// current drive and directory, and DOS paths resolved to host paths without regard to case.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

namespace dosposix {

namespace {

constexpr int kDriveCount = 26;

// The host directory of each drive, without a trailing '/' ("" for the host root); empty
// entries are unmapped (gMapped tells them from a drive mapped to the root).
char gRoots[kDriveCount][kHostPathMax];
bool gMapped[kDriveCount];
bool gLoaded = false;
char gCurrentDrive = 'C';
char gHostCwd[kHostPathMax];  // the host's current directory
char gDosCwd[kHostPathMax];   // its DOS form on the current drive: "TMP\PL1", "" at the root

int DriveIndex(char drive) {
  char letter = DosUpper(drive);
  return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

// Appends the pieces to out; false when they do not fit.
bool Append(char* out, int cap, const char* a, const char* b = "", const char* c = "") {
  int length = static_cast<int>(std::strlen(out));
  const char* pieces[] = {a, b, c};
  for (const char* piece : pieces) {
    int add = static_cast<int>(std::strlen(piece));
    if (length + add >= cap) return false;
    std::memcpy(out + length, piece, static_cast<size_t>(add) + 1);
    length += add;
  }
  return true;
}

// Stores one drive's host directory, canonical when it exists, without a trailing '/'.
void SetDriveRoot(int index, const char* dir, int length) {
  char given[kHostPathMax];
  std::memcpy(given, dir, static_cast<size_t>(length));
  given[length] = '\0';
  char canonical[PATH_MAX];
  const char* chosen = realpath(given, canonical) != nullptr ? canonical : given;
  CopyCut(chosen, gRoots[index], kHostPathMax);
  int rootLength = static_cast<int>(std::strlen(gRoots[index]));
  while (rootLength > 0 && gRoots[index][rootLength - 1] == '/') gRoots[index][--rootLength] = '\0';
  gMapped[index] = true;
}

// Parses "C=/;D=/srv/bbs". False with a message for a malformed entry.
bool ParseDriveMap(const char* map, char* errorOut, int cap) {
  const char* entry = map;
  while (*entry != '\0') {
    const char* end = std::strchr(entry, ';');
    int length =
        end != nullptr ? static_cast<int>(end - entry) : static_cast<int>(std::strlen(entry));
    if (length > 0) {
      int index = DriveIndex(entry[0]);
      bool wellFormed = length >= 3 && index >= 0 && entry[1] == '=' && entry[2] == '/' &&
                        length - 2 < kHostPathMax;
      if (!wellFormed || gMapped[index]) {
        CopyCut("PARLOWEN_DRIVES: malformed or repeated entry \"", errorOut, cap);
        int used = static_cast<int>(std::strlen(errorOut));
        int room = cap - used - 2;
        int shown = length < room ? length : room;
        if (shown > 0) {
          std::memcpy(errorOut + used, entry, static_cast<size_t>(shown));
          errorOut[used + shown] = '\0';
        }
        Append(errorOut, cap, "\" (expected LETTER=/host/dir, entries joined by ';')");
        return false;
      }
      SetDriveRoot(index, entry + 2, length - 2);
    }
    if (end == nullptr) break;
    entry = end + 1;
  }
  for (bool mapped : gMapped) {
    if (mapped) return true;
  }
  CopyCut("PARLOWEN_DRIVES maps no drive", errorOut, cap);
  return false;
}

// Whether root (no trailing '/') is the host path itself or one of its parent directories.
bool IsUnder(const char* path, const char* root) {
  size_t length = std::strlen(root);
  return std::strncmp(path, root, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// The mapped drive with the longest host directory holding path, or -1.
int DriveHolding(const char* path) {
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < kDriveCount; ++i) {
    if (!gMapped[i] || !IsUnder(path, gRoots[i])) continue;
    size_t length = std::strlen(gRoots[i]);
    if (best < 0 || length > bestLength) {
      best = i;
      bestLength = length;
    }
  }
  return best;
}

// The DOS form of the rest of a host path below a drive's root: capitals, backslashes.
void DosFormOfRest(const char* rest, bool capitals, char* out, int cap) {
  int length = 0;
  while (*rest == '/') ++rest;
  for (; *rest != '\0' && length < cap - 1; ++rest) {
    if (*rest == '/' && (rest[1] == '/' || rest[1] == '\0')) continue;
    char c = *rest == '/' ? '\\' : *rest;
    out[length++] = capitals ? DosUpper(c) : c;
  }
  out[length] = '\0';
}

constexpr int kMaxPathComponents = 128;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Cuts a DOS path into components, applying "." and ".." as text; climbs counts the ".." that
// go above the first component. False when there are too many components.
bool SplitComponents(const char* path, PathComponent* parts, int& count, int& climbs) {
  count = 0;
  climbs = 0;
  const char* p = path;
  while (*p != '\0') {
    while (IsSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    int length = static_cast<int>(p - start);
    if (length == 1 && start[0] == '.') continue;
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      if (count > 0) {
        --count;
      } else {
        ++climbs;
      }
      continue;
    }
    // "README." is README: a name's trailing dot only says it has no extension.
    if (length > 1 && start[length - 1] == '.' && start[length - 2] != '.') --length;
    if (count == kMaxPathComponents) return false;
    parts[count++] = PathComponent{start, length};
  }
  return true;
}

bool HasForbiddenChar(const PathComponent& part) {
  for (int i = 0; i < part.length; ++i) {
    if (IsForbiddenNameChar(part.text[i])) return true;
  }
  return false;
}

// Resolves a DOS path to a host path. With wholeIsDirectory every component names a directory
// that must exist; otherwise the last component is a name that need not.
// The entry the last resolution looked at itself, until a service takes it.
struct EntryLookedAt {
  bool known;
  bool absent;  // the look found no entry of any case (info then holds nothing)
  struct stat info;
  char host[kHostPathMax];
};
EntryLookedAt gEntryLookedAt = {};

int ResolveDosPath(const char* dosPath, bool wholeIsDirectory, char* hostOut, int cap) {
  gEntryLookedAt.known = false;  // a look of an earlier service is not one of this service's
  EnsureDriveMap();
  if (cap <= 1) return kDosPathNotFound;
  char drive = gCurrentDrive;
  const char* rest = dosPath;
  if (dosPath[0] != '\0' && dosPath[1] == ':') {
    drive = DosUpper(dosPath[0]);
    rest = dosPath + 2;
    if (DriveRoot(drive) == nullptr) return kDosInvalidDrive;
  }
  const char* root = DriveRoot(drive);
  const char* base = IsSeparator(rest[0]) ? root : DriveHostCwd(drive);

  PathComponent parts[kMaxPathComponents];
  int count;
  int climbs;
  if (!SplitComponents(rest, parts, count, climbs)) return kDosPathNotFound;
  for (int i = 0; i < count; ++i) {
    if (HasForbiddenChar(parts[i])) {
      return i == count - 1 && !wholeIsDirectory ? kDosFileNotFound : kDosPathNotFound;
    }
  }
  if (count > 0 && IsNullDeviceName(parts[count - 1].text, parts[count - 1].length)) {
    if (wholeIsDirectory) return kDosPathNotFound;  // the null device is no directory
    CopyCut("/dev/null", hostOut, cap);
    return kDosOk;
  }

  char host[kHostPathMax];
  CopyCut(base, host, sizeof host);
  int len = static_cast<int>(std::strlen(host));
  while (len > 0 && host[len - 1] == '/') host[--len] = '\0';
  int rootLength = static_cast<int>(std::strlen(root));
  // ".." above the given path climbs the current directory, never above the drive's root.
  for (; climbs > 0 && len > rootLength; --climbs) {
    while (len > rootLength && host[len - 1] != '/') --len;
    if (len > rootLength) --len;
    host[len] = '\0';
  }
  int directories = wholeIsDirectory ? count : (count > 0 ? count - 1 : 0);
  struct stat dirInfo;
  int result = AppendDirectories(host, len, sizeof host, parts, directories, dirInfo);
  if (result != kDosOk) return result;
  if (directories < count) {
    bool exists;
    result =
        AppendResolvedName(host, len, sizeof host, parts[count - 1].text, parts[count - 1].length,
                           exists, nullptr, directories > 0 ? &dirInfo : nullptr);
    if (result != kDosOk) return result;
  } else if (count == 0 && wholeIsDirectory) {
    struct stat info;
    if (!IsHostDirectory(host, info)) return kDosPathNotFound;
    NoteMomentCheck(host, info);  // the check of its listing too, within the moment
  }
  const char* resolved = len > 0 ? host : "/";
  if (static_cast<int>(std::strlen(resolved)) >= cap) return kDosPathNotFound;
  CopyCut(resolved, hostOut, cap);
  return kDosOk;
}

}  // namespace

bool LoadDriveMap(char* errorOut, int cap) {
  gLoaded = true;
  ForgetCachedDirs();
  ForgetListings();
  TakeHandedOnDirs();
  TakeHandedOnListings();
  std::memset(gMapped, 0, sizeof gMapped);
  const char* map = getenv("PARLOWEN_DRIVES");
  if (map == nullptr || map[0] == '\0') {
    SetDriveRoot('C' - 'A', "/", 1);
  } else if (!ParseDriveMap(map, errorOut, cap)) {
    return false;
  }
  if (getcwd(gHostCwd, sizeof gHostCwd) == nullptr) {
    CopyCut("The current directory cannot be read", errorOut, cap);
    return false;
  }
  int drive = DriveHolding(gHostCwd);
  if (drive < 0) {
    errorOut[0] = '\0';
    Append(errorOut, cap, "The current directory ", gHostCwd,
           " lies on no drive of PARLOWEN_DRIVES");
    return false;
  }
  gCurrentDrive = static_cast<char>('A' + drive);
  DosFormOfRest(gHostCwd + std::strlen(gRoots[drive]), true, gDosCwd, sizeof gDosCwd);
  return true;
}

void EnsureDriveMap() {
  if (gLoaded) return;
  char message[kHostPathMax + 200];
  if (!LoadDriveMap(message, sizeof message)) {
    Append(message, sizeof message, "\r\n");
    (void)!write(2, message, std::strlen(message));
    _exit(1);
  }
}

const char* DriveRoot(char drive) {
  int index = DriveIndex(drive);
  return (index >= 0 && gMapped[index]) ? gRoots[index] : nullptr;
}

const char* DriveHostCwd(char drive) {
  int index = DriveIndex(drive);
  if (index < 0 || !gMapped[index]) return nullptr;
  return DosUpper(drive) == gCurrentDrive ? gHostCwd : gRoots[index];
}

namespace {

constexpr int kListingNone = -1;

// The first case-insensitive match in byte order of the name in the kept listing of dir,
// written over spelling when found. Gives 0, the DOS error of a directory that cannot be read
// for want of descriptors or memory, or kListingNone when the listing does not answer (a name
// longer than any kept, a directory too large to keep or that cannot be read: the pass below
// then tells).
int ListedSpelling(const char* dir, const char* name, int nameLength, char* spelling, bool& exists,
                   DirStamp* readFrom, const struct stat* dirInfo, bool keptOnly) {
  if (nameLength >= static_cast<int>(sizeof(ListedEntry::name))) return kListingNone;
  Listing listing;
  if (keptOnly ? !ListKeptDirectory(dir, listing, dirInfo)
               : !ListDirectory(dir, listing, dirInfo)) {
    const int error = errno != 0 ? ResourceError(errno) : kDosOk;
    return error != kDosOk ? error : kListingNone;
  }
  char wanted[sizeof(ListedEntry::name)];
  std::memcpy(wanted, name, static_cast<size_t>(nameLength));
  wanted[nameLength] = '\0';
  const int found = FirstListedNamed(listing, wanted);
  // The exact spelling wins, and then the answer did not depend on the other entries; else the
  // first of the twins, which lie in byte order.
  int chosen = found;
  bool exact = false;
  for (int i = found; i >= 0 && i < listing.count && !exact &&
                      SameNameIgnoringCase(listing.entries[i].name, wanted, nameLength);
       ++i) {
    if (std::strcmp(listing.entries[i].name, wanted) == 0) {
      chosen = i;
      exact = true;
    }
  }
  if (!exact && readFrom != nullptr) *readFrom = listing.stamp;
  if (chosen >= 0) {
    std::memcpy(spelling, listing.entries[chosen].name, static_cast<size_t>(nameLength));
    exists = true;
  }
  return kDosOk;
}

}  // namespace

int TakeLookJustTaken(const char* hostPath, struct stat& info) {
  if (!gEntryLookedAt.known) return kNoLook;
  gEntryLookedAt.known = false;
  if (std::strcmp(gEntryLookedAt.host, hostPath) != 0) return kNoLook;
  if (gEntryLookedAt.absent) return kLookedAbsent;
  info = gEntryLookedAt.info;
  return kLookedPresent;
}

bool TakeEntryJustLookedAt(const char* hostPath, struct stat& info) {
  return TakeLookJustTaken(hostPath, info) == kLookedPresent;
}

int AppendResolvedName(char* host, int& len, int cap, const char* name, int nameLength,
                       bool& exists, DirStamp* readFrom, const struct stat* dirInfo) {
  gEntryLookedAt.known = false;
  exists = false;
  if (len + 1 + nameLength >= cap) return kDosPathNotFound;
  host[len] = '\0';
  char dir[kHostPathMax];
  std::memcpy(dir, host, static_cast<size_t>(len) + 1);
  host[len] = '/';
  std::memcpy(host + len + 1, name, static_cast<size_t>(nameLength));
  host[len + 1 + nameLength] = '\0';
  struct stat info;
  // A kept listing of the directory answers both the exact spelling and the twins: while it
  // holds (the one stat of its check), no entry needs a look of its own.
  int listed =
      ListedSpelling(dir, name, nameLength, host + len + 1, exists, readFrom, dirInfo, true);
  // No entry of any case: the settled listing, or a look and the directory's entries, said so.
  bool seenAbsent = false;
  if (listed == kDosOk) {
    // Answered by the listing.
    seenAbsent = !exists;
  } else if (lstat(host, &info) == 0) {
    exists = true;
    gEntryLookedAt.info = info;
    std::memcpy(gEntryLookedAt.host, host, static_cast<size_t>(len + 1 + nameLength) + 1);
    gEntryLookedAt.absent = false;
    gEntryLookedAt.known = true;
  } else if (const bool noEntry = errno == ENOENT;  // not a directory, no permission: no look
             (listed = ListedSpelling(dir, name, nameLength, host + len + 1, exists, readFrom,
                                      dirInfo, false)) != kListingNone) {
    if (listed != kDosOk) return listed;
    seenAbsent = noEntry && !exists;
  } else {
    // No entry of that exact spelling: take the first case-insensitive match in byte order.
    DirScan scan;
    if (OpenDirScan(dir, scan)) {
      if (readFrom != nullptr) TakeDirStamp(scan.fd, *readFrom);
      char best[kHostPathMax] = "";
      unsigned char type;
      while (const char* entry = NextDirEntry(scan, type)) {
        if (!SameNameIgnoringCase(entry, name, nameLength)) continue;
        if (!exists || std::strcmp(entry, best) < 0) {
          CopyCut(entry, best, sizeof best);
          exists = true;
        }
      }
      CloseDirScan(scan);
      if (exists) std::memcpy(host + len + 1, best, static_cast<size_t>(nameLength));
      seenAbsent = noEntry && !exists;
    } else if (int error = ResourceError(errno); error != kDosOk) {
      return error;  // an unreadable directory only keeps the spelling; this is no answer
    }
  }
  if (seenAbsent) {
    std::memcpy(gEntryLookedAt.host, host, static_cast<size_t>(len + 1 + nameLength) + 1);
    gEntryLookedAt.absent = true;
    gEntryLookedAt.known = true;
  }
  len += 1 + nameLength;
  return kDosOk;
}

int DosHostDirectory(const char* dosPath, char* hostOut, int cap) {
  return ResolveDosPath(dosPath, true, hostOut, cap);
}

}  // namespace dosposix

using namespace dosposix;

char DosCurrentDrive() {
  EnsureDriveMap();
  return gCurrentDrive;
}

bool DosCurrentDir(char drive, char* buf, int cap) {
  EnsureDriveMap();
  if (DriveRoot(drive) == nullptr) return false;
  CopyCut(DosUpper(drive) == gCurrentDrive ? gDosCwd : "", buf, cap);
  return true;
}

int DosHostPath(const char* dosPath, char* hostOut, int cap) {
  return ResolveDosPath(dosPath, false, hostOut, cap);
}

int DosPathFromHost(const char* hostPath, char* dosOut, int cap) {
  EnsureDriveMap();
  if (hostPath[0] != '/' || cap < 4) return kDosPathNotFound;
  // Leading doubled slashes do not change the place.
  while (hostPath[1] == '/') ++hostPath;
  int drive = DriveHolding(hostPath);
  if (drive < 0) return kDosPathNotFound;
  char rest[kHostPathMax];
  DosFormOfRest(hostPath + std::strlen(gRoots[drive]), false, rest, sizeof rest);
  char letter[3] = {static_cast<char>('A' + drive), ':', '\0'};
  dosOut[0] = '\0';
  if (!Append(dosOut, cap, letter, "\\", rest)) return kDosPathNotFound;
  return kDosOk;
}
