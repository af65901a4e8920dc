// The record of what this node sent: one line for each transfer that -s, a staged transfer or
// parlowen-resend --header sent out under an identity of its own, so that the node knows later
// what became of it (a receipt from the destination says it was joined there) and which parts it
// may send again when the destination asks for them.
//
// A hidden file in NsvDir, .parlowen-sent (kSentRecordName), under a name that no DOS name,
// search or arrival can reach, written whole (through its temporary, kSentRecordTemporaryName)
// by the run that holds NsvDir locked, and read without the lock by a run that only reports. It
// keeps the last kMostSentKept transfers, the oldest first, one line each:
//
//   20261226014807-00001F2A 7 1A2B3C4D 3 S 20261226 0 0 0 0 C:\FILES\REPORT.ZIP
//
// the identity, the destination node, the file's CRC-32 and part count as sent, the state (Q a
// staged transfer whose header has not gone out, S sent, J joined at the node, C a staged
// transfer that parlowen-cancel ended), the day of the last send (the set-up's day while queued,
// the cancel's once cancelled), the day the node joined it by its receipt, the day
// a request of the node was last served and the requests served that day, the headers sent
// again, and the file's DOS path. Days are YYYYMMDD, 0 for none. A line that is not this layout
// is no entry; a line the operator deletes (or the whole file) is forgotten.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

inline constexpr int kMostSentKept = 100;

enum class SentState : char {
  kQueued = 'Q',     // a staged transfer under way: its rejoin header has not gone out
  kSent = 'S',       // sent whole; no receipt yet
  kJoined = 'J',     // the node's receipt says it was joined there
  kCancelled = 'C',  // a staged transfer ended by parlowen-cancel before its header went out
};

struct SentTransfer {
  TransferIdentity Identity;
  Text<6> Node;
  uint32_t Crc = 0;
  int16_t Parts = 0;
  SentState State = SentState::kSent;
  int32_t SentDay = 0;    // YYYYMMDD of the last send (of the set-up while queued, of the
                          // cancel once cancelled)
  int32_t JoinedDay = 0;  // YYYYMMDD the receipt gives, 0 before one came
  int32_t ServedDay = 0;  // YYYYMMDD a request was last served, 0 for none
  int16_t ServedThatDay = 0;
  int16_t HeaderResends = 0;
  Text<79> Path;  // the file's DOS path, as sent
};

struct SentRecord {
  SentTransfer Entry[kMostSentKept];
  int Count = 0;
};

// The line of an entry, and its reader: true, and the entry, when the line (without its line
// end) is exactly the layout.
Joined SentLine(const SentTransfer& entry);
bool ReadSentLine(const Joined& line, SentTransfer& entry);

// Reads NsvDir's record (without the lock; a record that cannot be read holds nothing).
void ReadSentRecord(SentRecord& record);
// Writes the record whole into the NsvDir this run holds locked: 0, or the DOS error.
int WriteSentRecord(const SentRecord& record);

// The entry of the identity, or nullptr.
SentTransfer* FindSent(SentRecord& record, const TransferIdentity& identity);

// Puts the entry in NsvDir's record, replacing one of its identity, else last (the oldest goes
// when kMostSentKept are kept), and writes it; a queued entry also replaces an earlier queued
// one of the same file. 0, or the DOS error (the caller logs it: the
// record helps, and a send never fails for it).
int RecordSent(const SentTransfer& entry);

// Records as cancelled today the queued transfer of the identity, or, for a staged transfer of an
// earlier version without one (an empty identity), the queued transfer of the file at the DOS
// path to the node. 0 also when the record holds no such queued transfer; else the DOS error.
int RecordCancelled(const TransferIdentity& identity, const Text<6>& node, const Joined& path);

// Records a transfer sent (or set up, kQueued) today to the node under the checks' identity,
// the file at the DOS path; a record that cannot be written is logged and the run goes on.
void RecordSentNow(const TransferChecks& checks, const Text<6>& node, const Joined& path,
                   SentState state);

// Lines kept beside the record for parlowen-status, each with its day: the last
// kMostDatedLinesKept lines "YYYYMMDD TEXT", the oldest first.
inline constexpr int kMostDatedLinesKept = 20;
struct DatedLines {
  Joined Line[kMostDatedLinesKept];
  int Count = 0;
};
// The replies this node refused (a receipt or request it does not act on): keeps today's refusal
// (a line of the log too, "refused TEXT"); a write that fails is logged.
void NoteRefusal(const Joined& text);
void ReadRefusals(DatedLines& refusals);
// What the loop of replies did not get out (a receipt or request, a part or a header sent again,
// that the relay tool did not take, or that a file was in the way of): keeps today's line (a
// line of the log too); a write that fails is logged.
void NoteUnsent(const Joined& text);
void ReadUnsent(DatedLines& unsent);

// Today as YYYYMMDD, from the system date.
int32_t TodayStamp();
// "26 December 2026": a YYYYMMDD day as the status and the console say it.
Joined StampWords(int32_t stamp);
// The whole days from the earlier day to the later (0 when the same or later).
int32_t DaysBetween(int32_t earlier, int32_t later);
