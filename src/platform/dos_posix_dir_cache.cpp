// The resolved directories of the POSIX layer.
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
// Within one moment (DosBeginOneMoment) a kept directory is checked once for all the paths of
// the moment, and one found through a parent that had just changed is kept for that moment
// only; the process's own changes renew the check, a program it runs ends it.
// The cache is bounded (fixed entries; a path too long for an entry is simply not kept) and
// belongs to one process.
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <span>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

namespace dosposix {

namespace {

constexpr int kCachedDirs = 32;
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
  unsigned checkedInMoment;  // the moment (see BeginOneMoment) it was last checked or made in
  unsigned onlyInMoment;     // not 0: resolved through a parent that had just changed, so it
                             // holds only for the rest of that moment
  struct stat checkedInfo;   // and what the stat of the directory gave then
  char key[kCacheKeyMax];
  char host[kCacheHostMax];
};

// Constant-initialised (zeros, no start-up code that would touch every page of them).
constinit CachedDir gCachedDirs[kCachedDirs] = {};
// The slots handed out so far, from the first: the others are never looked at, so that a
// program that keeps few directories touches only their pages (each start pays for every page
// it touches).
int gCachedSlots = 0;
std::span<CachedDir> CachedSlots() {
  return {gCachedDirs, static_cast<size_t>(gCachedSlots)};
}
unsigned gUseClock = 0;
// The moment of the service resolving its paths now (0: none), and how deep its scopes nest.
unsigned gMoment = 0;
unsigned gMomentsTaken = 0;
int gMomentDepth = 0;

// The key of a directory: the host directory resolved from, then "\" + each component. False
// when it does not fit an entry.
bool CacheKey(const char* start, int startLength, const PathComponent* parts, int count, char* key,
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
  for (CachedDir& entry : CachedSlots()) {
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
// info gets what the stat of the directory itself gave.
bool StillValid(const CachedDir& entry, struct stat& dirInfo) {
  if (stat(entry.host, &dirInfo) != 0 || !S_ISDIR(dirInfo.st_mode) || dirInfo.st_dev != entry.dev ||
      dirInfo.st_ino != entry.ino) {
    return false;
  }
  struct stat info;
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
  for (CachedDir& entry : CachedSlots()) {
    if (!entry.used) return entry;
  }
  if (gCachedSlots < kCachedDirs) return gCachedDirs[gCachedSlots++];
  CachedDir* oldest = &gCachedDirs[0];
  for (CachedDir& entry : CachedSlots()) {
    if (entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  return *oldest;
}

// Keeps a resolved directory: the first keyLength bytes of key, resolved to host (length len)
// whose stat is info, with the directories read on the way.
void KeepDirectory(const char* key, int keyLength, int startLength, int componentCount,
                   const char* host, int len, const struct stat& info, const ReadParent* read,
                   int readCount, bool onlyInMoment) {
  CachedDir* entry = nullptr;
  for (CachedDir& kept : CachedSlots()) {
    if (kept.used && kept.keyLength == keyLength && kept.startLength == startLength &&
        std::memcmp(kept.key, key, static_cast<size_t>(keyLength)) == 0) {
      entry = &kept;
    }
  }
  if (entry == nullptr) entry = &EntryToReplace();
  entry->used = true;
  entry->lastUse = ++gUseClock;
  entry->startLength = startLength;
  entry->keyLength = keyLength;
  std::memcpy(entry->key, key, static_cast<size_t>(keyLength));
  entry->componentCount = componentCount;
  entry->hostLength = len;
  std::memcpy(entry->host, host, static_cast<size_t>(len));
  entry->host[len] = '\0';
  entry->dev = info.st_dev;
  entry->ino = info.st_ino;
  entry->readCount = readCount;
  std::memcpy(entry->read, read, sizeof(ReadParent) * static_cast<size_t>(readCount));
  entry->checkedInMoment = gMoment;
  entry->onlyInMoment = onlyInMoment ? gMoment : 0;
  entry->checkedInfo = info;
}

}  // namespace

bool IsHostDirectory(const char* host, struct stat& info) {
  return stat(host[0] != '\0' ? host : "/", &info) == 0 && S_ISDIR(info.st_mode);
}

void EndMomentChecks() {
  if (gMomentDepth > 0) gMoment = ++gMomentsTaken;
}

namespace {

// The last directory checked in the present moment that is no kept directory (the current
// directory, where a name without a directory lies): its check stands for the moment too.
struct MomentCheck {
  unsigned moment;
  struct stat info;
  char host[kCacheHostMax];
};
MomentCheck gMomentCheck = {};

}  // namespace

void NoteMomentCheck(const char* hostDir, const struct stat& info) {
  const size_t length = std::strlen(hostDir);
  if (gMoment == 0 || length >= sizeof gMomentCheck.host) return;
  gMomentCheck.moment = gMoment;
  gMomentCheck.info = info;
  std::memcpy(gMomentCheck.host, hostDir, length + 1);
}

const struct stat* MomentDirInfo(const char* hostDir) {
  if (gMoment == 0) return nullptr;
  for (const CachedDir& entry : CachedSlots()) {
    if (entry.used && entry.checkedInMoment == gMoment && std::strcmp(entry.host, hostDir) == 0) {
      return &entry.checkedInfo;
    }
  }
  if (gMomentCheck.moment == gMoment && std::strcmp(gMomentCheck.host, hostDir) == 0) {
    return &gMomentCheck.info;
  }
  return nullptr;
}

void KeptDirectoryChanged(const char* hostDir, const struct stat* info) {
  if (gMoment == 0) return;
  if (gMomentCheck.moment == gMoment && std::strcmp(gMomentCheck.host, hostDir) == 0) {
    if (info != nullptr && S_ISDIR(info->st_mode) && info->st_dev == gMomentCheck.info.st_dev &&
        info->st_ino == gMomentCheck.info.st_ino) {
      gMomentCheck.info = *info;
    } else {
      gMomentCheck.moment = 0;
    }
  }
  for (CachedDir& entry : CachedSlots()) {
    if (!entry.used || entry.checkedInMoment != gMoment || std::strcmp(entry.host, hostDir) != 0) {
      continue;
    }
    if (info != nullptr && S_ISDIR(info->st_mode) && info->st_dev == entry.dev &&
        info->st_ino == entry.ino) {
      entry.checkedInfo = *info;
    } else {
      entry.checkedInMoment = 0;
    }
  }
}

void ForgetCachedDirs() {
  for (CachedDir& entry : CachedSlots()) entry.used = false;
  gCachedSlots = 0;
}

namespace {

// The kept directories handed on to a program this process runs, in its environment: for each,
// "startLength keyLength componentCount hostLength dev ino readCount", then for each directory
// read on the way "hostLength dev ino seconds nanoseconds", each number followed by a space,
// then the key's and the host path's bytes (their lengths are given, so no byte needs
// escaping). The program takes them as kept directories not yet checked in any moment: the
// first use checks each as a kept directory of its own is checked (one stat of it and one of
// every directory read for it), so an entry that no longer holds, or a value made up by hand,
// is resolved afresh. Only what outlives a moment is handed on.
constexpr char kHandOnName[] = "PARLOWEN_RESOLVED";
constexpr char kHandOnPrefix[] = "PARLOWEN_RESOLVED=";
constexpr int kHandOnMax = 16384;
char gHandOn[kHandOnMax];

}  // namespace

bool PutNumber(unsigned long long value, char* out, int& at, int cap) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (at + count + 1 >= cap) return false;
  while (count > 0) out[at++] = digits[--count];
  out[at++] = ' ';
  return true;
}

bool PutBytes(const char* bytes, int length, char* out, int& at, int cap) {
  if (at + length >= cap) return false;
  std::memcpy(out + at, bytes, static_cast<size_t>(length));
  at += length;
  return true;
}

namespace {

// One kept directory in the hand-on form; false (out unchanged past at) when it does not fit.
bool PutEntry(const CachedDir& entry, char* out, int& at, int cap) {
  int end = at;
  bool fits = PutNumber(static_cast<unsigned>(entry.startLength), out, end, cap) &&
              PutNumber(static_cast<unsigned>(entry.keyLength), out, end, cap) &&
              PutNumber(static_cast<unsigned>(entry.componentCount), out, end, cap) &&
              PutNumber(static_cast<unsigned>(entry.hostLength), out, end, cap) &&
              PutNumber(entry.dev, out, end, cap) && PutNumber(entry.ino, out, end, cap) &&
              PutNumber(static_cast<unsigned>(entry.readCount), out, end, cap);
  for (int i = 0; fits && i < entry.readCount; ++i) {
    const ReadParent& read = entry.read[i];
    fits = PutNumber(static_cast<unsigned>(read.hostLength), out, end, cap) &&
           PutNumber(read.stamp.dev, out, end, cap) && PutNumber(read.stamp.ino, out, end, cap) &&
           PutNumber(static_cast<unsigned long long>(read.stamp.changed.tv_sec), out, end, cap) &&
           PutNumber(static_cast<unsigned long long>(read.stamp.changed.tv_nsec), out, end, cap);
  }
  fits = fits && PutBytes(entry.key, entry.keyLength, out, end, cap) &&
         PutBytes(entry.host, entry.hostLength, out, end, cap);
  if (fits) at = end;
  return fits;
}

}  // namespace

// A number of the hand-on form and its space, at most `limit`; false when there is none.
bool TakeNumber(const char*& p, unsigned long long limit, unsigned long long& value) {
  value = 0;
  const char* start = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value > limit / 10) return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (p == start || *p != ' ' || value > limit) return false;
  ++p;
  return true;
}

bool TakeBytes(const char*& p, int length, char* out) {
  for (int i = 0; i < length; ++i) {
    if (p[i] == '\0') return false;
  }
  std::memcpy(out, p, static_cast<size_t>(length));
  p += length;
  return true;
}

namespace {

// One entry of the hand-on form into entry; false when the text is not one.
bool TakeEntry(const char*& p, CachedDir& entry) {
  unsigned long long start, key, components, host, dev, ino, reads;
  if (!TakeNumber(p, kCacheKeyMax - 1, start) || !TakeNumber(p, kCacheKeyMax - 1, key) ||
      !TakeNumber(p, kCacheKeyMax, components) || !TakeNumber(p, kCacheHostMax - 1, host) ||
      !TakeNumber(p, ~0ULL, dev) || !TakeNumber(p, ~0ULL, ino) ||
      !TakeNumber(p, kMaxReadParents, reads) || start >= key || components == 0 || host == 0) {
    return false;
  }
  entry.startLength = static_cast<int>(start);
  entry.keyLength = static_cast<int>(key);
  entry.componentCount = static_cast<int>(components);
  entry.hostLength = static_cast<int>(host);
  entry.dev = static_cast<dev_t>(dev);
  entry.ino = static_cast<ino_t>(ino);
  entry.readCount = static_cast<int>(reads);
  for (int i = 0; i < entry.readCount; ++i) {
    unsigned long long length, readDev, readIno, seconds, nanoseconds;
    if (!TakeNumber(p, host, length) || !TakeNumber(p, ~0ULL, readDev) ||
        !TakeNumber(p, ~0ULL, readIno) || !TakeNumber(p, ~0ULL >> 1, seconds) ||
        !TakeNumber(p, 999999999, nanoseconds)) {
      return false;
    }
    DirStamp stamp;
    stamp.taken = true;
    stamp.settled = true;
    stamp.dev = static_cast<dev_t>(readDev);
    stamp.ino = static_cast<ino_t>(readIno);
    stamp.changed.tv_sec = static_cast<time_t>(seconds);
    stamp.changed.tv_nsec = static_cast<long>(nanoseconds);
    entry.read[i] = ReadParent{static_cast<int>(length), stamp};
  }
  if (!TakeBytes(p, entry.keyLength, entry.key) || !TakeBytes(p, entry.hostLength, entry.host)) {
    return false;
  }
  entry.key[entry.keyLength] = '\0';
  entry.host[entry.hostLength] = '\0';
  return true;
}

}  // namespace

const char* HandOnKeptDirs() {
  int at = 0;
  PutBytes(kHandOnPrefix, static_cast<int>(sizeof kHandOnPrefix) - 1, gHandOn, at, kHandOnMax);
  const int empty = at;
  // The most recently used first, so that what does not fit is what was used longest ago.
  unsigned below = ~0u;
  for (;;) {
    const CachedDir* next = nullptr;
    for (const CachedDir& entry : CachedSlots()) {
      if (entry.used && entry.onlyInMoment == 0 && entry.lastUse < below &&
          (next == nullptr || entry.lastUse > next->lastUse)) {
        next = &entry;
      }
    }
    if (next == nullptr || !PutEntry(*next, gHandOn, at, kHandOnMax)) break;
    below = next->lastUse;
  }
  if (at == empty) return nullptr;
  gHandOn[at] = '\0';
  return gHandOn;
}

bool IsHandOnEntry(const char* environmentEntry) {
  return std::strncmp(environmentEntry, kHandOnPrefix, sizeof kHandOnPrefix - 1) == 0 ||
         IsHandedListingsEntry(environmentEntry);
}

void TakeHandedOnDirs() {
  const char* value = getenv(kHandOnName);
  if (value == nullptr) return;
  // Given most recently used first: kept oldest first, so that the use clock keeps that order.
  const char* starts[kCachedDirs];
  int count = 0;
  CachedDir entry = {};
  for (const char* p = value; *p != '\0' && count < kCachedDirs;) {
    starts[count] = p;
    if (!TakeEntry(p, entry)) break;
    ++count;
  }
  for (int i = count - 1; i >= 0; --i) {
    const char* p = starts[i];
    if (!TakeEntry(p, entry)) continue;
    struct stat info = {};
    info.st_dev = entry.dev;
    info.st_ino = entry.ino;
    KeepDirectory(entry.key, entry.keyLength, entry.startLength, entry.componentCount, entry.host,
                  entry.hostLength, info, entry.read, entry.readCount, false);
  }
  // Checked in no moment yet: the first use checks each.
  for (CachedDir& kept : CachedSlots()) kept.checkedInMoment = 0;
}

// Appends the host spelling of the directory components parts[0, count) to host (length len),
// each of which must be an existing directory: from the longest kept directory that still
// holds, the rest resolved and kept in turn. Gives 0, 3, or the error of AppendResolvedName.
int AppendDirectories(char* host, int& len, int cap, const PathComponent* parts, int count,
                      struct stat& dirInfo) {
  if (count == 0) return kDosOk;
  char key[kCacheKeyMax];
  int keyLength = 0;
  bool keep = CacheKey(host, len, parts, count, key, keyLength);
  int startLength = len;
  int from = 0;
  ReadParent read[kMaxReadParents];
  int readCount = 0;
  bool startedOnlyInMoment = false;
  if (keep) {
    while (CachedDir* hit = LongestCachedPrefix(key, keyLength, startLength)) {
      // Checked already for an earlier path of the same service: that check stands for this
      // one, as one resolution of both at that moment would have given.
      if (gMoment != 0 && hit->checkedInMoment == gMoment) {
        dirInfo = hit->checkedInfo;
      } else if (hit->onlyInMoment != 0 || !StillValid(*hit, dirInfo)) {
        hit->used = false;
        continue;
      }
      hit->checkedInMoment = gMoment;
      hit->checkedInfo = dirInfo;
      hit->lastUse = ++gUseClock;
      std::memcpy(host, hit->host, static_cast<size_t>(hit->hostLength) + 1);
      len = hit->hostLength;
      from = hit->componentCount;
      startedOnlyInMoment = hit->onlyInMoment != 0;
      readCount = hit->readCount;
      std::memcpy(read, hit->read, sizeof(ReadParent) * static_cast<size_t>(readCount));
      break;
    }
  }
  if (from == count) return kDosOk;
  // The key's length after each component, so that every directory on the way is kept too:
  // the next path of the run (a sibling, a parent) starts from the longest of them.
  int prefixLength = startLength;
  for (int i = 0; i < from; ++i) prefixLength += 1 + parts[i].length;
  // The stat of the directory the next component lies in, once one was taken.
  bool parentKnown = from > 0;
  // Within a moment a directory found through a parent that had just changed is kept for the
  // rest of that moment only: one resolution of all its paths at its start gives the same.
  bool onlyInMoment = startedOnlyInMoment;
  for (int i = from; i < count; ++i) {
    int parentLength = len;
    bool exists;
    DirStamp stamp;
    int result = AppendResolvedName(host, len, cap, parts[i].text, parts[i].length, exists, &stamp,
                                    parentKnown ? &dirInfo : nullptr);
    if (result != kDosOk) return result;
    struct stat& info = dirInfo;
    if (!exists || !IsHostDirectory(host, info)) return kDosPathNotFound;
    parentKnown = true;
    prefixLength += 1 + parts[i].length;
    if (stamp.taken) {
      if (readCount == kMaxReadParents) {
        keep = false;
      } else if (!stamp.settled) {
        if (gMoment == 0) keep = false;
        onlyInMoment = true;
      } else {
        read[readCount++] = ReadParent{parentLength, stamp};
      }
    }
    if (keep && len < kCacheHostMax) {
      KeepDirectory(key, prefixLength, startLength, i + 1, host, len, info, read, readCount,
                    onlyInMoment);
    }
  }
  return kDosOk;
}

namespace {

// Whether the program started without the dynamic loader (linked static): then no library can
// be preloaded into it. 1 or 0 once known.
int gStartedWithoutLoader = -1;

// The host's real time, as the filesystem stamps change times. A date moved for the program
// (libfaketime preloaded, for the tests) must not move this clock: a program that loads shared
// objects asks the kernel itself; one linked static reads the C library's clock, which is then
// the host's own and costs no system call.
struct timespec RealNow() {
  if (gStartedWithoutLoader < 0) gStartedWithoutLoader = getauxval(AT_BASE) == 0 ? 1 : 0;
  struct timespec now = {};
  if (gStartedWithoutLoader == 1) {
    clock_gettime(CLOCK_REALTIME, &now);
  } else {
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
  }
  return now;
}

// How long ago the change time lay, by that clock, in nanoseconds; and the margin after which
// it vouches for a read. Change times come from a clock that may be as coarse as a scheduler
// tick (whole seconds on some filesystems): a change made just after a read, within the same
// tick, could leave the stamp as it was.
long long ChangeAgeNs(const struct timespec& changed) {
  const struct timespec now = RealNow();
  return (static_cast<long long>(now.tv_sec) - changed.tv_sec) * 1000000000LL +
         (now.tv_nsec - changed.tv_nsec);
}
long long ChangeMarginNs(const struct timespec& changed) {
  // A stamp without nanoseconds comes from a filesystem that keeps whole seconds (or two).
  return changed.tv_nsec == 0 ? 2000000000LL : kFineMarginNs;
}

}  // namespace

bool ChangeSettled(const struct timespec& changed) {
  return ChangeAgeNs(changed) >= ChangeMarginNs(changed);
}

bool WithinChangeMargin(const struct timespec& changed) {
  const long long age = ChangeAgeNs(changed);
  // A change time ahead of this clock (another host's clock) is within no margin.
  return age >= 0 && age < ChangeMarginNs(changed);
}

// A directory's stamp, taken as it is opened for reading: settled, fit to vouch for the read,
// only when its change time lay a clear margin before the read began.
void TakeDirStamp(int fd, DirStamp& stamp) {
  stamp.taken = true;
  stamp.settled = false;
  struct stat info;
  if (fstat(fd, &info) != 0) return;
  stamp.dev = info.st_dev;
  stamp.ino = info.st_ino;
  stamp.changed = info.st_ctim;
  stamp.settled = ChangeSettled(info.st_ctim);
}

}  // namespace dosposix

namespace dosshared {

void BeginOneMoment() {
  if (dosposix::gMomentDepth++ == 0) dosposix::gMoment = ++dosposix::gMomentsTaken;
}

void EndOneMoment() {
  if (--dosposix::gMomentDepth == 0) dosposix::gMoment = 0;
}

}  // namespace dosshared
