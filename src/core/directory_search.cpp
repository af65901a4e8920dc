// The directory search: a failure is no failure of the program, only a status for the caller
// to test; but a search that could not look stops the program.
#include "core/directory_search.h"

#include "core/io_check.h"
#include "core/path_rule.h"
#include "core/run_state.h"

namespace {

// Passes a search result through unchanged unless it is one of the two that mean the search could
// not look; the pattern is noted before RuntimeError stops the program.
int Checked(int result, const Joined& pattern, std::source_location where) {
  if (result == kDosTooManyOpenFiles || result == kDosNotEnoughMemory) {
    NoteFailedOperation("search", pattern);
    RuntimeError(result, where);
  }
  return result;
}

}  // namespace

void SearchFirst(const Joined& pattern, uint8_t attribute, std::source_location where) {
  // Holds at most 79 characters, so a pattern of 90 is searched, and named in an error, by its
  // first 79.
  Text<79> used = pattern;
  RunState.DosStatus =
      Low16(Checked(DosFindFirst(used.CStr(), attribute, RunState.Found), used, where));
}

void SearchNext(std::source_location where) {
  // Goes on from RunState.Found, so a SearchFirst must have filled it; its stored pattern serves
  // only to name a failure.
  RunState.DosStatus =
      Low16(Checked(DosFindNext(RunState.Found), Joined(RunState.Found.Pattern), where));
}

bool FindEntry(const Joined& pattern, uint8_t attribute, DosSearchRec& entry,
               std::source_location where) {
  Text<79> used = pattern;
  // Any other failure also gives false, just like no match.
  return Checked(DosFindFirst(used.CStr(), attribute, entry), used, where) == kDosOk;
}

bool FindNextEntry(DosSearchRec& entry, std::source_location where) {
  return Checked(DosFindNext(entry), Joined(entry.Pattern), where) == kDosOk;
}

Text<8> FoundBaseName() {
  Text<67> dirPart;
  Text<8> namePart;
  Text<4> extPart;
  // README.TXT gives README; the other two parts are dropped.
  SplitPath(Joined(RunState.Found.Name), dirPart, namePart, extPart);
  return namePart;
}

bool NextHostNameHolding(const Joined& dir, const Joined& after, const char* containing,
                         Joined& name) {
  DosHostName found[1];
  int count = 0;
  // `name` is written only on success, after `after` is used, so one variable can serve as both to
  // step through a directory.
  if (DosNextHostNames(dir.CStr(), after.CStr(), containing, found, 1, count) != kDosOk ||
      count == 0) {
    return false;
  }
  name = found[0];
  return true;
}
