// The note of whole sends under way. A -s hands the rejoin header to the relay tool before its
// parts; a send stopped after that (a part the relay tool refused, a kill, a full disk) has a
// header on its way that no later run of it can call back. The send run again must then be the
// same transfer, under the same identity, so that whichever header comes second is known at the
// destination for a second delivery and removed, instead of waiting for ever for parts of its
// own. So every -s notes itself before it hands over its header, and clears its note once it
// has ended whole; a note left names a send that stopped, and the next -s of the same file
// (name line, size and CRC-32) to the same node takes its identity.
//
// The note is a hidden file in NsvDir, .parlowen-sending (kSendNoteName), beside the node's lock,
// which no DOS name, search or arrival can reach, written whole by the run that holds NsvDir
// locked. It keeps the last kMostNotedSends sends, one line each, the oldest first:
//
//   7 70000 1A2B3C4D 20261226014807-00001F2A REPORT.ZIP
//
// the node, the size, the file's CRC-32, the transfer's identity (whose first eight digits are
// the day the send began) and the name line. It is removed when no send is noted. A line that
// does not hold this layout is no entry.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

inline constexpr int kMostNotedSends = 8;

struct NotedSend {
  Text<6> Node;
  int32_t Size = 0;
  uint32_t Crc = 0;  // the whole file's
  TransferIdentity Identity;
  Text<12> NameLine;  // NAME.EXT
};

// The identity of the send of RunState.NamePart and ExtPart, FileSize bytes of CRC-32 fileCrc,
// to RunState.Node: a noted send's of the same file to the same node, or a new one. Reads the
// note of RunState.NsvDir.
TransferIdentity IdentityOfThisSend(uint32_t fileCrc);

// Notes this send (the key above, and the identity) in the note of the NsvDir this run holds
// locked, in place of a noted send of the same key; the oldest goes when kMostNotedSends are
// kept. 0, or the DOS error of the write.
int NoteThisSend(uint32_t fileCrc, const TransferIdentity& identity);

// Takes this send's entry out of the note, once the send has ended whole. 0, or the DOS error of
// the write.
int ClearThisSend(uint32_t fileCrc);

// The sends noted in the NSV directory nsvDir (closed with a backslash), the oldest first, at most
// kMostNotedSends. Reads the note without the lock; a note that cannot be read holds none.
int ReadNotedSends(const Joined& nsvDir, NotedSend* sends);

// "26 December 2026": the day a noted send began, from its identity.
Joined NotedSendDay(const NotedSend& send);
