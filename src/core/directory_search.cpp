// The directory search: a failure is no failure of the program, only a status for the caller
// to test.
#include "core/directory_search.h"

#include "core/run_state.h"

void SearchFirst(const Joined& pattern, uint8_t attribute) {
  Text<79> used = pattern;
  RunState.DosStatus = Low16(DosFindFirst(used.CStr(), attribute, RunState.Found));
}

void SearchNext() {
  RunState.DosStatus = Low16(DosFindNext(RunState.Found));
}

bool FindEntry(const Joined& pattern, uint8_t attribute, DosSearchRec& entry) {
  Text<79> used = pattern;
  return DosFindFirst(used.CStr(), attribute, entry) == kDosOk;
}

bool FindNextEntry(DosSearchRec& entry) {
  return DosFindNext(entry) == kDosOk;
}
