// The names of an arrival that recvzip.exe -i holds in the NSV directory while a different file
// has its name there (recvzip/binkp/arrivals.h), for it and for parlowen-status, which names it.
#pragma once

#include "core/text.h"

// NAME.EXT.HELD for the first copy, then NAME.EXT.HELD2 to NAME.EXT.HELD99: no DOS name, so no
// search of parlowen meets it.
inline constexpr char kHeldMark[] = ".HELD";
inline constexpr int kMostHeldArrivals = 99;

// The held name of copy `copy` (1 to 99) of an arrival of the DOS name.
Joined HeldArrivalName(const Joined& name, int copy);
// True for a held name as HeldArrivalName makes it; name then holds the DOS name it stands for.
bool IsHeldArrivalName(const char* hostName, Joined& name);
