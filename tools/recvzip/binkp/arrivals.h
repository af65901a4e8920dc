// Taking in what binkd received: "recvzip -i INBOUND" moves every finished arrival from binkd's
// inbound into this node's non-source-verified files directory, never replacing a file there.
//
//   - An arrival whose name is free in the NSV directory is moved there in one step, under its
//     name in capitals. binkd gives an arrival whose name is taken in its inbound the name with
//     "." and a number after it (REPORT.000.1): that is an arrival of REPORT.000.
//   - An arrival whose name is taken in the NSV directory by a file of the same bytes (a part
//     sent again after a retried step) is the same file twice: the arrival is removed.
//   - One whose name is taken by a different file (this node's own staged header, an earlier
//     file of that name) is held in the NSV directory as NAME.EXT.HELD (.HELD2 to .HELD99), with
//     a line saying so: out of binkd's inbound, where binkd would take the next copy offered
//     under that name for one it already has; no DOS name, so no run of parlowen meets it. Each
//     run first moves held arrivals in once their name is free (or removes one whose bytes the
//     file there has); parlowen-status names them.
//   - What is not the relay's stays in the inbound for its own program (IsLeftInInbound):
//     netmail packets (.PKT) and mail bundles (.SU0 to .SAZ) for the tosser, .TIC files for the
//     ticker, .REQ file requests for the request processor, binkd's partial files (.DT, .HR)
//     for binkd, and names that are no DOS 8.3 names for the operator.
//   - A DOS device's name (NUL, CON.TXT, AUX.HDR) and a symbolic link stay in the inbound with a
//     line for the operator: the run still ends with status 0.
//   - The inbound is listed once per run: what arrives meanwhile is taken in at the next run.
//
// INBOUND is a DOS path, or a host path starting with '/'. Exit status 0 when nothing failed
// (arrivals left waiting included), 1 when a move or a removal failed or INBOUND is missing.
#pragma once

#include "core/text.h"

// nsvDir is the NSV directory of the relay configuration, closed with a backslash.
int TakeInArrivals(const Joined& nsvDir, const Joined& inbound);

// Whether an arrival of this DOS name (in capitals) stays in the inbound: a mail packet
// (.PKT), a mail bundle (the day of the week, SU MO TU WE TH FR SA, and a digit or a letter:
// .SU0 to .SU9, .SUA to .SUZ, ...), a .TIC, a .REQ, binkd's partial .DT or .HR, or no name at all.
bool IsLeftInInbound(const Joined& name);
// Whether an arrival's DOS name (in capitals) is a DOS device's with or without an extension
// (CON, PRN, AUX, NUL, CLOCK$, COM1 to COM9, LPT1 to LPT9: NUL.HDR, CON.TXT): on DOS and Windows
// no file can have it, so it stays in the inbound with a line.
bool IsDeviceName(const Joined& name);
