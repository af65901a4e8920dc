// The directory search.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "platform/dos.h"

// The program's search: fills RunState.Found on success and sets RunState.DosStatus.
void SearchFirst(const Joined& pattern, uint8_t attribute);
void SearchNext();

// A search of the caller's own, in its own record: RunState is not touched. True when an entry
// matched; `entry` then holds it, and FindNextEntry goes on from it.
bool FindEntry(const Joined& pattern, uint8_t attribute, DosSearchRec& entry);
bool FindNextEntry(DosSearchRec& entry);
