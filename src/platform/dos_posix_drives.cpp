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

// Copies text into out (at most cap - 1 bytes) and NUL-terminates it.
void CopyCut(const char* text, char* out, int cap) {
  if (cap <= 0) return;
  int length = static_cast<int>(std::strlen(text));
  if (length > cap - 1) length = cap - 1;
  std::memcpy(out, text, static_cast<size_t>(length));
  out[length] = '\0';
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

// A component of a DOS path: a piece of the caller's string.
struct Component {
  const char* text;
  int length;
};
constexpr int kMaxComponents = 128;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Cuts a DOS path into components, applying "." and ".." as text; climbs counts the ".." that
// go above the first component. False when there are too many components.
bool SplitComponents(const char* path, Component* parts, int& count, int& climbs) {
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
    if (count == kMaxComponents) return false;
    parts[count++] = Component{start, length};
  }
  return true;
}

bool HasForbiddenChar(const Component& part) {
  for (int i = 0; i < part.length; ++i) {
    if (IsForbiddenNameChar(part.text[i])) return true;
  }
  return false;
}

bool IsHostDirectory(const char* host, struct stat& info) {
  return stat(host[0] != '\0' ? host : "/", &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- Resolved directories ----
//
// Host folders are usually in lower case and DOS paths in capitals, so resolving a directory
// reads each parent whose entry is not spelled in the exact case given: "/", then "/tmp" (often
// thousands of entries), and so on down. Every search step and every file opened would pay that
// again. The last few directories resolved are kept instead, each under the host directory it
// was resolved from and its DOS components exactly as given (the given case matters, since an
// exact-case entry wins), with what the answer depended on:
//  - the host directory itself (device and inode), checked by a stat on every use: a directory
//    renamed, removed or replaced is resolved again;
//  - every directory read for a case-insensitive match (device, inode, change time): an exact-
//    case "TMP" created next to "tmp", or "Data" next to "data" (which wins in byte order),
//    changes the change time of their parent, and the path is resolved again.
// A component found in its exact case cannot lose to a sibling, so its parent is not checked.
// A change time is trusted only when it lay clearly in the past when the directory was read
// (see TakeDirStamp); otherwise the path is not kept and the next use resolves it afresh. So a
// kept directory is what a fresh resolution would give, at the cost of a few stats per use.
// Accepted: a filesystem that stamps no change time on its directories (some network and FUSE
// ones) could hide a new twin until the process ends. DOS programs make no directories, and a
// twin made by another program meanwhile would race a fresh resolution just as well.
// The cache is bounded (fixed entries; a path too long for an entry is simply not kept) and
// belongs to one process.

constexpr int kCachedDirs = 8;
constexpr int kCacheKeyMax = 512;
constexpr int kCacheHostMax = 512;
constexpr int kMaxReadParents = 16;

// A directory read for a case-insensitive match: the first hostLength bytes of the entry's
// host path, and its stamp at the time.
struct ReadParent {
  int hostLength;
  DirStamp stamp;
};

struct CachedDir {
  bool used;
  unsigned lastUse;
  int startLength;  // the first bytes of key: the host directory resolved from
  int keyLength;    // then "\" + each DOS component as given
  int componentCount;
  int hostLength;
  dev_t dev;
  ino_t ino;
  int readCount;
  ReadParent read[kMaxReadParents];
  char key[kCacheKeyMax];
  char host[kCacheHostMax];
};

CachedDir gCachedDirs[kCachedDirs];
unsigned gUseClock = 0;

void ForgetCachedDirs() {
  for (CachedDir& entry : gCachedDirs) entry.used = false;
}

// The key of a directory: the host directory resolved from, then "\" + each component. False
// when it does not fit an entry.
bool CacheKey(const char* start, int startLength, const Component* parts, int count, char* key,
              int& keyLength) {
  if (startLength >= kCacheKeyMax) return false;
  std::memcpy(key, start, static_cast<size_t>(startLength));
  keyLength = startLength;
  for (int i = 0; i < count; ++i) {
    if (keyLength + 1 + parts[i].length >= kCacheKeyMax) return false;
    key[keyLength++] = '\\';
    std::memcpy(key + keyLength, parts[i].text, static_cast<size_t>(parts[i].length));
    keyLength += parts[i].length;
  }
  return true;
}

// The kept directory with the longest key that is the key or a part of it ending at a
// component, or nullptr.
CachedDir* LongestCachedPrefix(const char* key, int keyLength, int startLength) {
  CachedDir* best = nullptr;
  for (CachedDir& entry : gCachedDirs) {
    if (!entry.used || entry.startLength != startLength || entry.keyLength > keyLength) continue;
    if (entry.keyLength < keyLength && key[entry.keyLength] != '\\') continue;
    if (std::memcmp(entry.key, key, static_cast<size_t>(entry.keyLength)) != 0) continue;
    if (best == nullptr || entry.keyLength > best->keyLength) best = &entry;
  }
  return best;
}

bool SameStamp(const struct stat& info, const DirStamp& stamp) {
  return info.st_dev == stamp.dev && info.st_ino == stamp.ino &&
         info.st_ctim.tv_sec == stamp.changed.tv_sec &&
         info.st_ctim.tv_nsec == stamp.changed.tv_nsec;
}

// Whether a kept directory is still what a fresh resolution would give.
bool StillValid(const CachedDir& entry) {
  struct stat info;
  if (stat(entry.host, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev != entry.dev ||
      info.st_ino != entry.ino) {
    return false;
  }
  char parent[kCacheHostMax];
  for (int i = 0; i < entry.readCount; ++i) {
    const ReadParent& read = entry.read[i];
    std::memcpy(parent, entry.host, static_cast<size_t>(read.hostLength));
    parent[read.hostLength] = '\0';
    if (stat(read.hostLength > 0 ? parent : "/", &info) != 0 || !SameStamp(info, read.stamp)) {
      return false;
    }
  }
  return true;
}

CachedDir& EntryToReplace() {
  CachedDir* oldest = &gCachedDirs[0];
  for (CachedDir& entry : gCachedDirs) {
    if (!entry.used) return entry;
    if (entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  return *oldest;
}

// Appends the host spelling of the directory components parts[0, count) to host (length len),
// each of which must be an existing directory: from the longest kept directory that still
// holds, the rest resolved and kept in turn. Gives 0, 3, or the error of AppendResolvedName.
int AppendDirectories(char* host, int& len, int cap, const Component* parts, int count) {
  if (count == 0) return kDosOk;
  char key[kCacheKeyMax];
  int keyLength = 0;
  bool keep = CacheKey(host, len, parts, count, key, keyLength);
  int startLength = len;
  int from = 0;
  ReadParent read[kMaxReadParents];
  int readCount = 0;
  if (keep) {
    while (CachedDir* hit = LongestCachedPrefix(key, keyLength, startLength)) {
      if (!StillValid(*hit)) {
        hit->used = false;
        continue;
      }
      hit->lastUse = ++gUseClock;
      std::memcpy(host, hit->host, static_cast<size_t>(hit->hostLength) + 1);
      len = hit->hostLength;
      from = hit->componentCount;
      readCount = hit->readCount;
      std::memcpy(read, hit->read, sizeof(ReadParent) * static_cast<size_t>(readCount));
      break;
    }
  }
  if (from == count) return kDosOk;
  struct stat info {};
  for (int i = from; i < count; ++i) {
    int parentLength = len;
    bool exists;
    DirStamp stamp;
    int result = AppendResolvedName(host, len, cap, parts[i].text, parts[i].length, exists, &stamp);
    if (result != kDosOk) return result;
    if (!exists || !IsHostDirectory(host, info)) return kDosPathNotFound;
    if (!stamp.taken) continue;
    if (!stamp.settled || readCount == kMaxReadParents) {
      keep = false;
    } else {
      read[readCount++] = ReadParent{parentLength, stamp};
    }
  }
  if (!keep || len >= kCacheHostMax) return kDosOk;
  CachedDir& entry = EntryToReplace();
  entry.used = true;
  entry.lastUse = ++gUseClock;
  entry.startLength = startLength;
  entry.keyLength = keyLength;
  std::memcpy(entry.key, key, static_cast<size_t>(keyLength));
  entry.componentCount = count;
  entry.hostLength = len;
  std::memcpy(entry.host, host, static_cast<size_t>(len) + 1);
  entry.dev = info.st_dev;
  entry.ino = info.st_ino;
  entry.readCount = readCount;
  std::memcpy(entry.read, read, sizeof(ReadParent) * static_cast<size_t>(readCount));
  return kDosOk;
}

// A directory's stamp, taken as it is opened for reading. Change times come from a clock that
// may be as coarse as a scheduler tick (whole seconds on some filesystems): a change made just
// after the read, within the same tick, could leave the stamp as it was. So a stamp is settled,
// fit to vouch for the read, only when it lay a clear margin before the read began.
void TakeDirStamp(int fd, DirStamp& stamp) {
  stamp.taken = true;
  stamp.settled = false;
  struct timespec now;
  struct stat info;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || fstat(fd, &info) != 0) return;
  stamp.dev = info.st_dev;
  stamp.ino = info.st_ino;
  stamp.changed = info.st_ctim;
  // A stamp without nanoseconds comes from a filesystem that keeps whole seconds (or two).
  long long marginNs = info.st_ctim.tv_nsec == 0 ? 2000000000LL : 20000000LL;
  long long ageNs = (static_cast<long long>(now.tv_sec) - info.st_ctim.tv_sec) * 1000000000LL +
                    (now.tv_nsec - info.st_ctim.tv_nsec);
  stamp.settled = ageNs >= marginNs;
}

// Resolves a DOS path to a host path. With wholeIsDirectory every component names a directory
// that must exist; otherwise the last component is a name that need not.
int ResolveDosPath(const char* dosPath, bool wholeIsDirectory, char* hostOut, int cap) {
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

  Component parts[kMaxComponents];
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
  int result = AppendDirectories(host, len, sizeof host, parts, directories);
  if (result != kDosOk) return result;
  if (directories < count) {
    bool exists;
    result = AppendResolvedName(host, len, sizeof host, parts[count - 1].text,
                                parts[count - 1].length, exists);
    if (result != kDosOk) return result;
  } else if (count == 0 && wholeIsDirectory) {
    struct stat info;
    if (!IsHostDirectory(host, info)) return kDosPathNotFound;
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

int AppendResolvedName(char* host, int& len, int cap, const char* name, int nameLength,
                       bool& exists, DirStamp* readFrom) {
  exists = false;
  if (len + 1 + nameLength >= cap) return kDosPathNotFound;
  host[len] = '\0';
  char dir[kHostPathMax];
  std::memcpy(dir, host, static_cast<size_t>(len) + 1);
  host[len] = '/';
  std::memcpy(host + len + 1, name, static_cast<size_t>(nameLength));
  host[len + 1 + nameLength] = '\0';
  struct stat info;
  if (lstat(host, &info) == 0) {
    exists = true;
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
    } else if (int error = ResourceError(errno); error != kDosOk) {
      return error;  // an unreadable directory only keeps the spelling; this is no answer
    }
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
