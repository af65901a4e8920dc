// The memory of the files joined in NsvDir. The network delivers a transfer at least once: a
// session cut after the receiver had the whole transfer, but before the sender had the
// confirmations, has the sender send the header and every part again later. A receive run that
// has joined a file whose header carries check lines remembers it, so that a second copy of the
// same transfer is removed instead of being joined again.
//
// The memory is a hidden file in NsvDir, .parlowen-joined (kJoinedMemoryName), under a name that
// no DOS name or arrival can reach, written whole by the run that holds NsvDir locked.
// It keeps the last kMostRemembered joins, one line each, the oldest first:
//
//   03 04 70000 1A2B3C4D 20260304101500-00001F2A S351.DAT
//
// month, day, size, the file's CRC-32, the transfer's identity ("-" for a header without one)
// and the name line. A join is known by all of them, the identity above all: a second delivery
// of the same transfer is removed, while a new transfer of the same bytes (a deliberate new
// send) has an identity of its own and is joined. A line of an earlier version, without the
// identity word, is a join of a header without one.
//
// A line the operator deletes (or the whole file) is forgotten: a later copy of that transfer
// is then joined as any other. A line that does not hold this layout is no entry.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

inline constexpr int kMostRemembered = 100;

struct RememberedJoin {
  Text<79> NameLine;  // the header's name line, as read
  int32_t Size = 0;
  uint32_t Crc = 0;           // the whole file's
  TransferIdentity Identity;  // empty for a header without one
  int16_t Month = 0;
  int16_t Day = 0;
};

// The join a header with checks would make: its name line, size, the file's CRC and identity.
struct JoinKey {
  Text<79> NameLine;
  int32_t Size = 0;
  uint32_t Crc = 0;
  TransferIdentity Identity;
};

// True, and the entry, when NsvDir's memory holds a join of the same key. Reads the memory
// without the lock; a memory that cannot be read remembers nothing.
bool FindRememberedJoin(const JoinKey& key, RememberedJoin& found);

// Remembers a join made today (RunState.TodayMonth and TodayDay) in the memory of the NsvDir
// this run holds locked: an entry of the same key goes, the oldest goes when kMostRemembered
// are kept, and the new one comes last. 0, or the DOS error of the write.
int RememberJoin(const JoinKey& key);

// The length of the memory once one more join is remembered: the bytes its temporary takes
// beside it while it is rewritten (at most the memory's longest).
int64_t JoinedMemoryLengthWithOneMore();

// How many joins NsvDir's memory holds.
int CountRemembered();

// "4 March": the day of an entry, as the console says it.
Joined RememberedDay(const RememberedJoin& entry);
