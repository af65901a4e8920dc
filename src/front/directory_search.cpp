// The directory search: fills Found on success and always sets DosStatus; a failure is no
// failure of the program, only a status for the caller to test.
#include "front/shared_rules.h"
#include "platform/dos.h"

void SearchFirst(const Joined& pattern, uint8_t attribute) {
  Text<79> used = pattern;
  RunState.DosStatus = Low16(DosFindFirst(used.CStr(), attribute, RunState.Found));
}

void SearchNext() {
  RunState.DosStatus = Low16(DosFindNext(RunState.Found));
}
