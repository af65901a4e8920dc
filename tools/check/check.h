// parlowen-check: whether a node is set up for a run of each mode, read-only. Run in the node's
// directory with the environment of its runs, it goes through what a run needs in the order the
// run needs it:
//
//   the drive map        the current directory on a mapped drive (the start-up's own check)
//   COMSPEC              set, there, a program, and a DOS command interpreter (doscmd, cmd.exe)
//   Recvzip, Split       found the way the interpreter finds them: NAME.COM, .EXE or .BAT in
//                        any case, in the current directory and then along PATH
//   RECVZIP              the configuration file tried, found, its lines ending in CR LF, the
//                        block of WWIV_NET there
//   the directories      NSV (line 4) and mail (line 5): on a mapped drive, there, writable, room
//                        for a whole file; the network directory (line 3)
//   BINKP.CFG            when the network directory holds it: every line, the outbound there and
//                        writable, the node lines, busy flags older than any session
//   staged transfers     each record NAME.STG here with its staged header in NSV, and each
//                        staged header in NSV with its record here
//   binkd and the hook   (--binkd FILE, --hook FILE) the hook's settings, binkd's inbound and
//                        exec lines agreeing with them
//
// One line per check on standard output: "ok: SUBJECT: what was found" or "problem: SUBJECT:
// what was found; fix: what to do"; -q shows the problems only. The last line counts the
// problems (left out under -q). Exit status 0 when a run can work, 1 when not, 2 for a command
// line it does not take.
//
// It changes nothing: files are opened for reading only, nothing is locked, no program is run.
// COMSPEC is judged by its name and file, not run: a program that is not a command interpreter
// could do anything with "/c rem".
#pragma once

#include <string>

// The whole tool, over the command line of DosParamStr; gives the exit status.
int CheckMain();
