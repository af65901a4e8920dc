// The directory search: DOS 8.3 wildcard matching over a host directory, entries in ascending
// order of their upper-case names. Each call takes the smallest eligible name above the last
// one returned, from the directory as it is now (its kept listing while it is unchanged), so a
// scan never depends on what the directory held before.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;
using namespace dosnames;

namespace {

// Whether an entry of this host kind takes part in a search with the attribute byte: regular
// files always, directories only when asked for, devices, pipes and sockets never.
bool KindTakesPart(mode_t mode, uint8_t attr) {
  if (S_ISREG(mode)) return true;
  return S_ISDIR(mode) && (attr & kAttrDirectory) != 0;
}

bool IsHidden(const char* name) {
  return name[0] == '.';
}

// The kind of a directory entry, from its type byte or, for links and unknown types, stat.
bool EntryTakesPart(int dirFd, const char* name, unsigned char type, uint8_t attr) {
  if (type == DT_REG) return true;
  if (type == DT_DIR) return (attr & kAttrDirectory) != 0;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat info;
  return fstatat(dirFd, name, &info, 0) == 0 && KindTakesPart(info.st_mode, attr);
}

// Fills the entry fields of rec from the host entry; false when it is gone or not eligible.
bool FillEntry(const char* hostPath, const char* hostName, uint8_t attr, DosSearchRec& rec) {
  struct stat info;
  // The entry its name was just resolved by, unless a link (whose target counts).
  const bool known = TakeEntryJustLookedAt(hostPath, info) && !S_ISLNK(info.st_mode);
  if ((!known && stat(hostPath, &info) != 0) || !KindTakesPart(info.st_mode, attr)) return false;
  if (IsHidden(hostName) && (attr & kAttrHidden) == 0) return false;
  uint8_t entryAttr = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
  if (!ModeAllowsWrite(info)) entryAttr |= kAttrReadOnly;
  if (IsHidden(hostName)) entryAttr |= kAttrHidden;
  rec.Attr = entryAttr;
  rec.Written = static_cast<int64_t>(info.st_mtime);
  rec.Size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(info.st_size)));
  rec.FullSize = static_cast<int64_t>(info.st_size);
  rec.Twin = false;
  UpperName(hostName, rec.Name);
  return true;
}

}  // namespace

int dosshared::SearchByName(const char* hostDir, const char* name, bool first, DosSearchRec& rec) {
  if (!first) return kDosNoMoreFiles;
  int nameLength = static_cast<int>(std::strlen(name));
  if (nameLength > 1 && name[nameLength - 1] == '.') --nameLength;  // "BIG." is BIG
  for (int i = 0; i < nameLength; ++i) {
    if (IsForbiddenNameChar(name[i])) return kDosFileNotFound;
  }
  char host[kHostPathMax];
  int len = static_cast<int>(std::strlen(hostDir));
  std::memcpy(host, hostDir, static_cast<size_t>(len) + 1);
  while (len > 0 && host[len - 1] == '/') host[--len] = '\0';
  bool exists = false;
  if (nameLength > 0) {
    int result = AppendResolvedName(host, len, sizeof host, name, nameLength, exists);
    if (result != kDosOk && result != kDosPathNotFound) return result;
  }
  if (!exists) return kDosFileNotFound;
  if (!FillEntry(host, host + len - nameLength, rec.SearchAttr, rec)) return kDosFileNotFound;
  UpperName(rec.Name, rec.LastName);
  return kDosOk;
}

namespace {

// The best candidate of a wildcard scan so far.
struct Candidate {
  bool found = false;
  bool twin = false;  // another entry that takes part has the same upper-case name
  char upper[kNameCap];
  char host[256];
};

// Whether a host entry takes part in the search: a valid 8.3 name that the pattern's fields
// match, of a kind the attribute byte asks for.
bool TakesPart(int dirFd, const char* entry, unsigned char type, const char* fields, uint8_t attr) {
  if (!IsValid83(entry)) return false;
  char entryFields[kFieldLength];
  NameFields(entry, entryFields);
  return FieldsMatch(fields, entryFields) && EntryTakesPart(dirFd, entry, type, attr);
}

// Whether a kept entry takes part in the search: a valid 8.3 name that the pattern's fields
// match, of a kind the attribute byte asks for (by its type byte, or for links and entries of
// unknown type, the ones this process made, by stat).
bool ListedEntryTakesPart(const char* hostDir, const ListedEntry& entry, const char* fields,
                          uint8_t attr) {
  if (!IsValid83(entry.name)) return false;
  char entryFields[kFieldLength];
  NameFields(entry.name, entryFields);
  if (!FieldsMatch(fields, entryFields)) return false;
  if (entry.type == DT_REG) return true;
  if (entry.type == DT_DIR) return (attr & kAttrDirectory) != 0;
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  char hostPath[kHostPathMax];
  struct stat info;
  return JoinHostPath(hostDir, entry.name, hostPath, sizeof hostPath) &&
         stat(hostPath, &info) == 0 && KindTakesPart(info.st_mode, attr);
}

// The same answer as the pass below, from the kept listing: its entries are in the order the
// pass chooses by, so the first eligible one above after is the one, and its twins follow it.
void NextFromListing(const char* hostDir, const Listing& listing, const char* fields,
                     const char* after, uint8_t attr, Candidate& best) {
  int i = FirstListedAbove(listing, after);
  for (; i < listing.count; ++i) {
    if (ListedEntryTakesPart(hostDir, listing.entries[i], fields, attr)) break;
  }
  if (i == listing.count) return;
  const ListedEntry& found = listing.entries[i];
  best.found = true;
  UpperName(found.name, best.upper);
  std::strcpy(best.host, found.name);  // a valid 8.3 name: at most 12 characters
  for (int j = i + 1; j < listing.count && !best.twin; ++j) {
    char upper[kNameCap];
    UpperName(listing.entries[j].name, upper);
    if (std::strcmp(upper, best.upper) != 0) break;
    best.twin = ListedEntryTakesPart(hostDir, listing.entries[j], fields, attr);
  }
}

// The smallest eligible upper-case name above after ("" for the first), ties between host
// spellings going to the first in byte order: from the kept listing, or for a directory too
// large to keep by one pass over it. Gives 0 or the DOS error number of a directory that cannot
// be read.
int ScanForNext(const char* hostDir, const char* pattern, const char* after, uint8_t attr,
                Candidate& best) {
  char fields[kFieldLength];
  PatternFields(pattern, fields);
  Listing listing;
  if (ListDirectory(hostDir, listing)) {
    NextFromListing(hostDir, listing, fields, after, attr, best);
    return kDosOk;
  }
  DirScan scan;
  if (errno != 0 || !OpenDirScan(hostDir, scan)) {
    int error = ResourceError(errno);
    return error != kDosOk ? error : kDosPathNotFound;
  }
  unsigned char type;
  while (const char* entry = NextDirEntry(scan, type)) {
    // The cheapest tests first: in a long scan most entries lie at or below the name returned
    // last, or above the best one so far. (A name cut by UpperName is not a valid 8.3 name and
    // is passed over below in any case.)
    char upper[kNameCap];
    UpperName(entry, upper);
    if (std::strcmp(upper, after) <= 0) continue;
    const int order = best.found ? std::strcmp(upper, best.upper) : -1;
    if (order > 0) continue;
    if (order == 0 && std::strcmp(entry, best.host) >= 0) {
      // A twin later in byte order: the best stays, and has a twin.
      if (!best.twin && TakesPart(scan.fd, entry, type, fields, attr)) best.twin = true;
      continue;
    }
    if (!TakesPart(scan.fd, entry, type, fields, attr)) continue;
    best.twin = order == 0;  // the entry it replaces is its twin
    best.found = true;
    std::memcpy(best.upper, upper, sizeof upper);
    std::strcpy(best.host, entry);  // a valid 8.3 name: at most 12 characters
  }
  CloseDirScan(scan);
  return kDosOk;
}

}  // namespace

int dosshared::SearchByPattern(const char* hostDir, const char* pattern, bool first,
                               DosSearchRec& rec) {
  // An entry that goes between the pass and its stat is passed over: the pass is made again.
  for (;;) {
    Candidate best;
    int result = ScanForNext(hostDir, pattern, rec.LastName, rec.SearchAttr, best);
    if (result != kDosOk) return result;
    if (!best.found) return first ? kDosFileNotFound : kDosNoMoreFiles;
    char hostPath[kHostPathMax];
    bool filled = JoinHostPath(hostDir, best.host, hostPath, sizeof hostPath) &&
                  FillEntry(hostPath, best.host, rec.SearchAttr, rec);
    rec.Twin = best.twin;
    std::memcpy(rec.LastName, best.upper, sizeof best.upper);
    if (filled) return kDosOk;
  }
}

int dosshared::SearchDirectory(const char* dosDir, char* hostOut, int cap) {
  int resolved = DosHostDirectory(dosDir, hostOut, cap);
  // Wanting a descriptor to read a parent is that, whether or not the parent was kept resolved.
  if (resolved == kDosTooManyOpenFiles || resolved == kDosNotEnoughMemory) return resolved;
  return resolved == kDosOk ? kDosOk : kDosPathNotFound;
}

int dosshared::NextHostNamesIn(const char* hostDir, HostNameBatch& batch) {
  DirScan scan;
  if (!OpenDirScan(hostDir, scan)) {
    int error = ResourceError(errno);
    return error != kDosOk ? error : kDosPathNotFound;
  }
  unsigned char type;
  while (const char* entry = NextDirEntry(scan, type)) {
    if (!dosshared::IsAmongNextHostNames(entry, batch)) continue;
    if (!EntryTakesPart(scan.fd, entry, type, kAttrArchive)) continue;
    dosshared::KeepAmongNextHostNames(entry, batch);
  }
  CloseDirScan(scan);
  return kDosOk;
}

uint32_t DosSearchTime(const DosSearchRec& rec) {
  return DosPackedTime(static_cast<long>(rec.Written));
}
