// Taking in what binkd received: "recvzip -i INBOUND" moves every finished arrival from binkd's
// inbound into this node's non-source-verified files directory, never replacing a file there.
//
//   - An arrival whose name is free in the NSV directory is moved there in one step, under its
//     name in capitals. binkd gives an arrival whose name is taken in its inbound the name with
//     "." and a number after it (REPORT.000.1): that is an arrival of REPORT.000.
//   - An arrival whose name is taken in the NSV directory by a file of the same bytes (a part
//     sent again after a retried step) is the same file twice: the arrival is removed.
//   - One whose name is taken by a different file (this node's own staged header, an earlier
//     file of that name) stays in the inbound with a line saying so, and moves in at a later run
//     once the name is free.
//   - Netmail packets (.PKT) are left for the tosser, binkd's partial files (.DT, .HR) for
//     binkd, and names that are no DOS 8.3 names for the operator.
//
// INBOUND is a DOS path, or a host path starting with '/'. Exit status 0 when nothing failed
// (arrivals left waiting included), 1 when a move or a removal failed or INBOUND is missing.
#pragma once

#include "core/text.h"

// nsvDir is the NSV directory of the relay configuration, closed with a backslash.
int TakeInArrivals(const Joined& nsvDir, const Joined& inbound);
