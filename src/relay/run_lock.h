// One run at a time per node: every mode holds its NsvDir locked for the whole run. The lock
// file also keeps the run's note of a join under way, which no arrival can reach or forge.
#pragma once

#include <cstdint>

#include "core/text.h"

// Called by every mode right after the configuration lookup. Takes the lock on NsvDir, waiting
// while another run holds it. A run that still finds it held at the end of the wait, whose
// NsvDir does not exist (or lies on a drive the map leaves out), or whose lock file's name is
// taken by something else (a symbolic link, a directory), ends with one console line naming it
// and exit status 1, having touched nothing; any other failure ends it by the I/O-error rule.
void LockNsvDir();

// NsvDir's lock file, as a DOS path.
Joined LockFilePath();

// The note a receive run keeps in the lock file while it joins a file, from just before the
// copy until the parts and the header are gone: the file joined in NsvDir, its size and, when
// its header carries checks, its CRC-32. A run killed in between leaves it for the next run,
// which finishes or redoes that join. In the lock file as one line:
//
//   joining REPORT.ZIP 100000 1A2B3C4D     (or "-" in place of the CRC)
struct JoinNote {
  bool Noted = false;          // the lock file holds a note
  bool LockFileTaken = false;  // something other than an ordinary file has its name
  Text<12> File;
  int32_t Size = 0;
  bool HasCrc = false;
  uint32_t Crc = 0;
};

// The note in NsvDir's lock file, read without taking the lock (parlowen-status reads it too).
// No lock file, an empty one, or one that does not hold the note's layout, is no note.
void ReadJoinNote(JoinNote& note);
// Writes the note into the lock file this run holds, in place of what it held; a failure ends
// the program by the I/O-error rule.
void NoteJoinStarting(const JoinNote& note);
// Empties the lock file: the join noted is finished, or there is none.
void ClearJoinNote();
