// The directory search.
#pragma once

#include <cstdint>
#include <source_location>

#include "core/text.h"
#include "platform/dos.h"

// A search that cannot read the directory for want of file handles or memory (DOS error 4 or 8)
// gives no answer about the files: every search below then stops the program by the I/O-error
// rule, naming the caller's place, rather than let "none there" be taken for the truth.

// The program's search: fills RunState.Found on success and sets RunState.DosStatus.
void SearchFirst(const Joined& pattern, uint8_t attribute,
                 std::source_location where = std::source_location::current());
void SearchNext(std::source_location where = std::source_location::current());

// The base name of the entry the latest program search found (RunState.Found). The found name
// is a bare 8.3 name, so it is split as it stands, whatever the current directory.
Text<8> FoundBaseName();

// A search of the caller's own, in its own record: RunState is not touched. True when an entry
// matched; `entry` then holds it, and FindNextEntry goes on from it.
bool FindEntry(const Joined& pattern, uint8_t attribute, DosSearchRec& entry,
               std::source_location where = std::source_location::current());
bool FindNextEntry(DosSearchRec& entry,
                   std::source_location where = std::source_location::current());

// The next regular file of the directory dir, under its host name, after `after` in ascending
// byte order that holds `containing` (letter case ignored): true and its name in `name`, or
// false when there is none or the directory cannot be read. One read of the directory.
bool NextHostNameHolding(const Joined& dir, const Joined& after, const char* containing,
                         Joined& name);
