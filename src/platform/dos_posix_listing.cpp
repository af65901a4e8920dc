// The kept directory listings of the POSIX layer.
//
// A wildcard search takes, at every step, the smallest eligible name above the last one
// returned, and a name that does not exist in its exact case is looked up without regard to
// case: each of these is a whole pass over the directory. A receive scan among thousands of
// files makes dozens of them per header. So the entries a directory read gave are kept, sorted
// by their names in capitals, and answer the next steps while the directory is unchanged:
//  - its identity (device and inode) and its change time, checked by a stat on every use: an
//    entry added, removed or renamed, by anyone, changes the change time;
//  - a change time is a clock tick, and a change made within the same tick after the read could
//    leave it as it was. A listing read a clear margin after the directory's last change is
//    "settled": every later change shows. A listing read sooner is used only within that margin
//    of the change, and only until this process runs a program (which may have changed the
//    directory within the tick); after that it is read again. So what another program does is
//    seen at most one margin late, as a read a moment later would have seen it; what this
//    process and the programs it waited for did is always seen.
//  - this process's own changes through these services (a file created, deleted or renamed)
//    are applied to the listing as they are made, and the listing takes the new change time,
//    as a listing read just then.
// Only entries of up to 16 characters are kept: a DOS name, or one with the ".$$$" of a
// temporary file; longer names are looked up pass by pass. The listings live
// in one static pool (no heap); a directory too large for it is read pass by pass as before.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

namespace dosposix {

namespace {

constexpr int kListings = 16;
constexpr int kPoolEntries = 262144;  // 4.7 MB, touched only as far as used
// Room kept after a listing for the entries this process adds to it.
constexpr int kSpareEntries = 256;

struct KeptListing {
  bool used;
  unsigned lastUse;
  int start;     // first entry in the pool
  int count;     // entries held
  int capacity;  // entries it may grow to
  DirStamp stamp;
  char hostDir[kHostPathMax];
};

ListedEntry gPool[kPoolEntries];
int gPoolUsed = 0;
// Constant-initialised (zeros, no start-up code that would touch every page of them).
constinit KeptListing gListings[kListings] = {};
// The slots handed out so far, from the first: the others are never looked at, so that their
// pages stay untouched (see the kept directories).
int gListingSlots = 0;
std::span<KeptListing> ListingSlots() {
  return {gListings, static_cast<size_t>(gListingSlots)};
}
unsigned gListingClock = 0;

int CompareUpper(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(DosUpper(*a));
    const unsigned char y = static_cast<unsigned char>(DosUpper(*b));
    if (x != y || x == '\0') return x - y;
  }
}

// Names in capitals first, twins of one name in byte order.
bool EntryBefore(const ListedEntry& a, const ListedEntry& b) {
  const int order = CompareUpper(a.name, b.name);
  return order != 0 ? order < 0 : std::strcmp(a.name, b.name) < 0;
}

bool StampHolds(const KeptListing& listing, const struct stat* dirInfo = nullptr) {
  struct stat info;
  const char* dir = listing.hostDir[0] != '\0' ? listing.hostDir : "/";
  if (dirInfo != nullptr) {
    info = *dirInfo;
  } else if (stat(dir, &info) != 0) {
    return false;
  } else {
    NoteMomentCheck(listing.hostDir, info);
  }
  if (!S_ISDIR(info.st_mode)) return false;
  const DirStamp& stamp = listing.stamp;
  if (info.st_dev != stamp.dev || info.st_ino != stamp.ino ||
      info.st_ctim.tv_sec != stamp.changed.tv_sec ||
      info.st_ctim.tv_nsec != stamp.changed.tv_nsec) {
    return false;
  }
  return stamp.settled || WithinChangeMargin(stamp.changed);
}

KeptListing* FindListing(const char* hostDir) {
  for (KeptListing& listing : ListingSlots()) {
    if (listing.used && std::strcmp(listing.hostDir, hostDir) == 0) return &listing;
  }
  return nullptr;
}

// A slot for a new listing: a free one, else the one used longest ago.
KeptListing& SlotToReplace() {
  for (KeptListing& listing : ListingSlots()) {
    if (!listing.used) return listing;
  }
  if (gListingSlots < kListings) return gListings[gListingSlots++];
  KeptListing* oldest = &gListings[0];
  for (KeptListing& listing : ListingSlots()) {
    if (listing.lastUse < oldest->lastUse) oldest = &listing;
  }
  oldest->used = false;
  return *oldest;
}

// Makes the pool hold only what lies at and after `keepFrom`, moved to its start: the other
// listings are forgotten. Gives the new offset of keepFrom.
int CompactPoolKeeping(int keepFrom) {
  for (KeptListing& listing : ListingSlots()) listing.used = false;
  const int kept = gPoolUsed - keepFrom;
  std::memmove(gPool, gPool + keepFrom, sizeof(ListedEntry) * static_cast<size_t>(kept));
  gPoolUsed = kept;
  return 0;
}

// A directory this large (some 30,000 entries on ext4) costs more to read than the margin: a
// read of it that would not be settled waits out the margin first, so that its listing holds
// for the rest of the run instead of only within the margin.
constexpr off_t kWaitWorthBytes = 1 << 20;

// dirInfo, when given, is a stat of the directory taken just now.
void WaitUntilSettled(const char* hostDir, const struct stat* dirInfo) {
  struct stat info;
  if (dirInfo != nullptr) {
    info = *dirInfo;
  } else if (stat(hostDir[0] != '\0' ? hostDir : "/", &info) != 0) {
    return;
  }
  if (info.st_size < kWaitWorthBytes) return;
  // Only the short margin of a filesystem with fine change times is worth the wait; at most
  // that, once.
  if (info.st_ctim.tv_nsec == 0 || !WithinChangeMargin(info.st_ctim)) return;
  const struct timespec pause = {0, kFineMarginNs};
  nanosleep(&pause, nullptr);
}

// Reads the directory into the pool. False with errno set when it cannot be opened, with errno
// 0 when its entries do not fit.
bool ReadListing(const char* hostDir, KeptListing*& out, const struct stat* dirInfo) {
  WaitUntilSettled(hostDir, dirInfo);
  // The space after the last listing still kept is free again.
  gPoolUsed = 0;
  for (const KeptListing& listing : ListingSlots()) {
    if (listing.used) gPoolUsed = std::max(gPoolUsed, listing.start + listing.capacity);
  }
  DirScan scan;
  if (!OpenDirScan(hostDir, scan)) return false;
  DirStamp stamp;
  TakeDirStamp(scan.fd, stamp);
  int start = gPoolUsed;
  bool fits = true;
  unsigned char type;
  while (const char* entry = NextDirEntry(scan, type)) {
    const size_t length = std::strlen(entry);
    if (length >= sizeof(ListedEntry::name)) continue;
    if (gPoolUsed == kPoolEntries) {
      if (start == 0) {
        fits = false;
        break;
      }
      start = CompactPoolKeeping(start);
    }
    ListedEntry& kept = gPool[gPoolUsed++];
    std::memcpy(kept.name, entry, length + 1);
    kept.type = type;
  }
  CloseDirScan(scan);
  if (!fits) {
    gPoolUsed = 0;
    errno = 0;
    return false;
  }
  std::sort(gPool + start, gPool + gPoolUsed, EntryBefore);
  KeptListing& listing = SlotToReplace();
  listing.used = true;
  listing.lastUse = ++gListingClock;
  listing.start = start;
  listing.count = gPoolUsed - start;
  listing.capacity = std::min(listing.count + kSpareEntries, kPoolEntries - start);
  gPoolUsed = start + listing.capacity;
  listing.stamp = stamp;
  std::strcpy(listing.hostDir, hostDir);
  out = &listing;
  return true;
}

// Splits a host path into its directory (as the listings key it) and its last name.
bool SplitHostPath(const char* hostPath, char* dir, const char*& name) {
  const char* slash = std::strrchr(hostPath, '/');
  if (slash == nullptr) return false;
  const size_t length = static_cast<size_t>(slash - hostPath);
  if (length >= kHostPathMax) return false;
  std::memcpy(dir, hostPath, length);
  dir[length] = '\0';
  name = slash + 1;
  return true;
}

// The listing takes the directory's change time after a change of this process, as a listing
// read then; a directory that cannot be looked at loses its listing.
void Restamp(KeptListing& listing) {
  struct stat info;
  const char* dir = listing.hostDir[0] != '\0' ? listing.hostDir : "/";
  if (stat(dir, &info) != 0) {
    listing.used = false;
    KeptDirectoryChanged(listing.hostDir, nullptr);
    return;
  }
  KeptDirectoryChanged(listing.hostDir, &info);
  listing.stamp.changed = info.st_ctim;
  listing.stamp.settled = ChangeSettled(info.st_ctim);
}

}  // namespace

namespace {

// One key for a directory: without a closing "/", "" for the root.
void ListingKey(const char* hostDirGiven, char* hostDir) {
  int length = static_cast<int>(std::strlen(hostDirGiven));
  if (length >= kHostPathMax) length = kHostPathMax - 1;
  while (length > 0 && hostDirGiven[length - 1] == '/') --length;
  std::memcpy(hostDir, hostDirGiven, static_cast<size_t>(length));
  hostDir[length] = '\0';
}

}  // namespace

namespace {

// The kept listing of the directory (its key) while it holds, else nullptr (and forgotten).
KeptListing* HoldingListing(const char* hostDir, const struct stat* dirInfo) {
  // Within one moment the check of the directory made for its path stands for this one. (Not
  // before a change: that looks at the directory itself, so that the listing it changes and
  // restamps holds no change of another process unseen.)
  if (dirInfo == nullptr) dirInfo = MomentDirInfo(hostDir);
  KeptListing* listing = FindListing(hostDir);
  if (listing != nullptr && !StampHolds(*listing, dirInfo)) {
    listing->used = false;
    listing = nullptr;
  }
  return listing;
}

void GiveListing(KeptListing& listing, Listing& out) {
  listing.lastUse = ++gListingClock;
  out.entries = gPool + listing.start;
  out.count = listing.count;
  out.stamp = listing.stamp;
}

}  // namespace

bool ListKeptDirectory(const char* hostDirGiven, Listing& out, const struct stat* dirInfo) {
  char hostDir[kHostPathMax];
  ListingKey(hostDirGiven, hostDir);
  KeptListing* listing = HoldingListing(hostDir, dirInfo);
  errno = 0;
  // A listing read within the margin of a change may lack an entry made since in the same tick.
  if (listing == nullptr || !listing->stamp.settled) return false;
  GiveListing(*listing, out);
  return true;
}

bool ListDirectory(const char* hostDirGiven, Listing& out, const struct stat* dirInfo) {
  char hostDir[kHostPathMax];
  ListingKey(hostDirGiven, hostDir);
  KeptListing* listing = HoldingListing(hostDir, dirInfo);
  if (listing == nullptr && !ReadListing(hostDir, listing, dirInfo)) return false;
  GiveListing(*listing, out);
  return true;
}

int FirstListedAbove(const Listing& listing, const char* after) {
  const ListedEntry* end = listing.entries + listing.count;
  const ListedEntry* found = std::partition_point(
      listing.entries, end,
      [after](const ListedEntry& e) { return CompareUpper(e.name, after) <= 0; });
  return static_cast<int>(found - listing.entries);
}

int FirstListedNamed(const Listing& listing, const char* name) {
  const ListedEntry* end = listing.entries + listing.count;
  const ListedEntry* found =
      std::partition_point(listing.entries, end,
                           [name](const ListedEntry& e) { return CompareUpper(e.name, name) < 0; });
  if (found == end || CompareUpper(found->name, name) != 0) return -1;
  return static_cast<int>(found - listing.entries);
}

void ListingBeforeChange(const char* hostPath) {
  char dir[kHostPathMax];
  const char* name;
  if (!SplitHostPath(hostPath, dir, name)) return;
  KeptListing* listing = FindListing(dir);
  if (listing != nullptr && !StampHolds(*listing)) listing->used = false;
}

namespace {

// Applies a change of this process to the kept listing of its directory; restamps it after,
// unless a second change to the same directory follows at once (a rename within it).
void ApplyChange(const char* hostPath, bool added, bool restamp) {
  char dir[kHostPathMax];
  const char* name;
  if (!SplitHostPath(hostPath, dir, name)) return;
  KeptListing* listing = FindListing(dir);
  if (listing == nullptr) {
    KeptDirectoryChanged(dir, nullptr);
    return;
  }
  const size_t length = std::strlen(name);
  ListedEntry* entries = gPool + listing->start;
  ListedEntry* end = entries + listing->count;
  ListedEntry probe = {};
  if (length < sizeof probe.name) std::memcpy(probe.name, name, length + 1);
  ListedEntry* at = std::lower_bound(entries, end, probe, EntryBefore);
  const bool present = at != end && std::strcmp(at->name, probe.name) == 0;
  if (length >= sizeof probe.name) {
    // Not a name the listing holds.
  } else if (added && !present) {
    if (listing->count == listing->capacity) {
      listing->used = false;
      return;
    }
    std::memmove(at + 1, at, sizeof(ListedEntry) * static_cast<size_t>(end - at));
    probe.type = DT_UNKNOWN;  // its kind is looked up when a search meets it
    *at = probe;
    ++listing->count;
  } else if (!added && present) {
    std::memmove(at, at + 1, sizeof(ListedEntry) * static_cast<size_t>(end - at - 1));
    --listing->count;
  }
  if (restamp) Restamp(*listing);
}

// Whether two host paths lie in the same directory (by their text).
bool SameHostDirectory(const char* a, const char* b) {
  const char* slashA = std::strrchr(a, '/');
  const char* slashB = std::strrchr(b, '/');
  return slashA != nullptr && slashB != nullptr && slashA - a == slashB - b &&
         std::strncmp(a, b, static_cast<size_t>(slashA - a)) == 0;
}

}  // namespace

void ListingAfterChange(const char* hostPath, bool added) {
  ApplyChange(hostPath, added, true);
}

void ListingBeforeRename(const char* from, const char* to) {
  ListingBeforeChange(from);
  if (!SameHostDirectory(from, to)) ListingBeforeChange(to);
}

void ListingAfterRename(const char* from, const char* to) {
  const bool oneDirectory = SameHostDirectory(from, to);
  ApplyChange(from, false, !oneDirectory);
  ApplyChange(to, true, true);
}

namespace {

// The settled kept listings handed on to a program this process runs, in its environment: for
// each, "hostDirLength count dev ino seconds nanoseconds", each number followed by a space, the
// directory's bytes, then for each entry "type nameLength " and the name's bytes, in the
// listing's order. The program keeps them as listings it read itself: each is checked at every
// use by the stat of its directory (identity and change time), so one that no longer holds is
// read again; one whose entries are not in order, or not names, is passed over.
constexpr char kListedName[] = "PARLOWEN_LISTED";
constexpr char kListedPrefix[] = "PARLOWEN_LISTED=";
constexpr int kListedMax = 16384;
constexpr int kHandOnEntriesMax = 256;  // larger listings are read again by the program
char gListed[kListedMax];

bool PutListing(const KeptListing& listing, char* out, int& at, int cap) {
  int end = at;
  const int dirLength = static_cast<int>(std::strlen(listing.hostDir));
  bool fits =
      PutNumber(static_cast<unsigned>(dirLength), out, end, cap) &&
      PutNumber(static_cast<unsigned>(listing.count), out, end, cap) &&
      PutNumber(listing.stamp.dev, out, end, cap) && PutNumber(listing.stamp.ino, out, end, cap) &&
      PutNumber(static_cast<unsigned long long>(listing.stamp.changed.tv_sec), out, end, cap) &&
      PutNumber(static_cast<unsigned long long>(listing.stamp.changed.tv_nsec), out, end, cap) &&
      PutBytes(listing.hostDir, dirLength, out, end, cap);
  for (int i = 0; fits && i < listing.count; ++i) {
    const ListedEntry& entry = gPool[listing.start + i];
    const int length = static_cast<int>(std::strlen(entry.name));
    fits = PutNumber(entry.type, out, end, cap) &&
           PutNumber(static_cast<unsigned>(length), out, end, cap) &&
           PutBytes(entry.name, length, out, end, cap);
  }
  if (fits) at = end;
  return fits;
}

// One listing of the hand-on form into the pool, kept; false when the text is not one.
bool TakeListing(const char*& p) {
  unsigned long long dirLength, count, dev, ino, seconds, nanoseconds;
  if (!TakeNumber(p, kHostPathMax - 1, dirLength) || !TakeNumber(p, kHandOnEntriesMax, count) ||
      !TakeNumber(p, ~0ULL, dev) || !TakeNumber(p, ~0ULL, ino) ||
      !TakeNumber(p, ~0ULL >> 1, seconds) || !TakeNumber(p, 999999999, nanoseconds)) {
    return false;
  }
  char hostDir[kHostPathMax];
  if (!TakeBytes(p, static_cast<int>(dirLength), hostDir)) return false;
  hostDir[dirLength] = '\0';
  if (FindListing(hostDir) != nullptr) return false;
  const int entries = static_cast<int>(count);
  const int capacity = std::min(entries + kSpareEntries, kPoolEntries - gPoolUsed);
  if (capacity < entries) return false;
  const int start = gPoolUsed;
  for (int i = 0; i < entries; ++i) {
    unsigned long long type, length;
    ListedEntry& entry = gPool[start + i];
    if (!TakeNumber(p, 255, type) || !TakeNumber(p, sizeof entry.name - 1, length) || length == 0 ||
        !TakeBytes(p, static_cast<int>(length), entry.name)) {
      return false;
    }
    entry.name[length] = '\0';
    entry.type = static_cast<unsigned char>(type);
    if (std::memchr(entry.name, '/', length) != nullptr ||
        (i > 0 && !EntryBefore(gPool[start + i - 1], entry))) {
      return false;
    }
  }
  KeptListing& listing = SlotToReplace();
  listing.used = true;
  listing.lastUse = ++gListingClock;
  listing.start = start;
  listing.count = entries;
  listing.capacity = capacity;
  listing.stamp.taken = true;
  listing.stamp.settled = true;
  listing.stamp.dev = static_cast<dev_t>(dev);
  listing.stamp.ino = static_cast<ino_t>(ino);
  listing.stamp.changed.tv_sec = static_cast<time_t>(seconds);
  listing.stamp.changed.tv_nsec = static_cast<long>(nanoseconds);
  std::memcpy(listing.hostDir, hostDir, dirLength + 1);
  gPoolUsed = start + capacity;
  return true;
}

}  // namespace

const char* HandOnListings() {
  int at = 0;
  PutBytes(kListedPrefix, static_cast<int>(sizeof kListedPrefix) - 1, gListed, at, kListedMax);
  const int empty = at;
  // The most recently used first, so that what does not fit is what was used longest ago.
  unsigned below = ~0u;
  for (;;) {
    const KeptListing* next = nullptr;
    for (const KeptListing& listing : ListingSlots()) {
      if (listing.used && listing.stamp.settled && listing.count <= kHandOnEntriesMax &&
          listing.lastUse < below && (next == nullptr || listing.lastUse > next->lastUse)) {
        next = &listing;
      }
    }
    if (next == nullptr) break;
    below = next->lastUse;
    PutListing(*next, gListed, at, kListedMax);  // one that does not fit is left out
  }
  if (at == empty) return nullptr;
  gListed[at] = '\0';
  return gListed;
}

bool IsHandedListingsEntry(const char* environmentEntry) {
  return std::strncmp(environmentEntry, kListedPrefix, sizeof kListedPrefix - 1) == 0;
}

void TakeHandedOnListings() {
  const char* value = getenv(kListedName);
  if (value == nullptr) return;
  const int firstSlot = gListingSlots;
  for (const char* p = value; *p != '\0' && gListingSlots < kListings;) {
    if (!TakeListing(p)) break;
  }
  // Given most recently used first: the first ones taken are the last to be replaced.
  const unsigned newest = gListingClock;
  for (int i = firstSlot; i < gListingSlots; ++i) {
    gListings[i].lastUse = newest - static_cast<unsigned>(i - firstSlot);
  }
}

void ForgetUnsettledListings() {
  for (KeptListing& listing : ListingSlots()) {
    if (listing.used && !listing.stamp.settled) listing.used = false;
  }
}

void ForgetListings() {
  for (KeptListing& listing : ListingSlots()) listing.used = false;
  gListingSlots = 0;
  gPoolUsed = 0;
}

}  // namespace dosposix
