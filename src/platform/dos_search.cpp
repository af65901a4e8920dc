// The directory searches on every host: the search record's continuation (the pattern and the
// last name returned) run again from its last name on, and the next host name of a directory,
// by the host's search of one directory.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_name_rules.h"
#include "platform/dos_shared.h"

using namespace dosnames;
using namespace dosshared;

namespace {

// Runs the search that rec's continuation describes, from its last name on.
int Search(DosSearchRec& rec, bool first) {
  if (rec.Pattern[0] == '\0') return first ? kDosFileNotFound : kDosNoMoreFiles;
  char dirPart[sizeof rec.Pattern];
  const char* name = SplitPattern(rec.Pattern, dirPart, sizeof dirPart);
  char hostDir[kHostPathMax];
  int resolved = SearchDirectory(dirPart, hostDir, sizeof hostDir);
  if (resolved != kDosOk) return resolved;
  if (!HasWildcard(name)) return SearchByName(hostDir, name, first, rec);
  return SearchByPattern(hostDir, name, first, rec);
}

}  // namespace

int DosFindFirst(const char* pattern, uint8_t attr, DosSearchRec& rec) {
  int length = static_cast<int>(std::strlen(pattern));
  if (length > static_cast<int>(sizeof rec.Pattern) - 1) length = sizeof rec.Pattern - 1;
  std::memcpy(rec.Pattern, pattern, static_cast<size_t>(length));
  rec.Pattern[length] = '\0';
  rec.LastName[0] = '\0';
  rec.SearchAttr = attr;
  // The entry fields are written only on success: fill a copy.
  DosSearchRec work = rec;
  int result = Search(work, true);
  if (result == kDosOk) {
    rec = work;
  } else {
    rec.Pattern[0] = '\0';  // a failed search has nothing to continue
  }
  return result;
}

int DosFindNext(DosSearchRec& rec) {
  DosSearchRec work = rec;
  int result = Search(work, false);
  if (result == kDosOk) rec = work;
  return result;
}

int DosNextHostNames(const char* dosDir, const char* after, const char* containing,
                     DosHostName* names, int most, int& count) {
  count = 0;
  char hostDir[kHostPathMax];
  int resolved = SearchDirectory(dosDir, hostDir, sizeof hostDir);
  if (resolved != kDosOk) return resolved;
  HostNameBatch batch{after, containing, names, most, 0};
  int result = most > 0 ? NextHostNamesIn(hostDir, batch) : kDosOk;
  count = batch.count;
  return result;
}
