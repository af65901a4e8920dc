// What a destination sends back to the sender of a transfer whose header names it (FROM): the
// receipt of a join, and a request for the parts it still lacks (missing, or set aside by their
// checks) on a later calendar day than the one it first saw the header waiting, at most once a
// calendar day and kMostRequests times in all for a transfer. Each reply is written in the current
// directory under its own name (reply_files.h), handed to the relay tool with the command tail of
// every send, and deleted; one in the way of an operator's file of that name is not sent. None goes
// to a header without an identity or a sender, or when this node's own number is not known. A reply
// that does not go out is logged and costs the run nothing else.
#pragma once

#include "files/transfer_checks.h"
#include "receive/replies_in.h"
#include "receive/scan_plan.h"

// The most replies one run sends.
inline constexpr int kMostRepliesSentARun = 20;

// After the join (or the removal of a second delivery) of the transfer of these checks. The
// memory of asking for its parts marks it joined and counts its receipts: kMostReceipts at most
// for a transfer, the join's and one for each time its sender sends the header again for want
// of word (kMostHeaderResends), so that a header naming another node as its sender, replayed,
// draws no more.
void SendReceipt(const TransferChecks& sums, const Joined& file);

inline constexpr int kMostRequests = 5;
inline constexpr int kMostReceipts = 1 + kMostHeaderResends;
inline constexpr char kJoinedMark[] = "joined";
inline constexpr int kMostAskedKept = 100;

// The memory of asking, a hidden file in NsvDir (.parlowen-asked), one line a transfer:
//
//   20261226014807-00001F2A 1 20261226 20261227 1 .001,.003 0 REPORT.ZIP
//
// the identity, the sender's node, the day the header was first seen waiting (or joined), the
// day it was last asked for, the requests sent, the parts last asked for, the receipts sent, the
// file. Once the transfer is joined its parts word is kJoinedMark and its day that of the join:
// it is asked for no more. A line of an earlier version has no receipts word (none counted).
// When the memory is full, a joined transfer's line goes first, the oldest; else the oldest.
struct AskedTransfer {
  TransferIdentity Identity;
  int32_t From = 0;
  int32_t FirstDay = 0;
  int32_t AskedDay = 0;  // 0 before the first request
  int16_t Requests = 0;
  Joined Parts;  // the parts last asked for, ".001,.003"
  int16_t Receipts = 0;
  Text<12> File;
};
struct AskedMemory {
  AskedTransfer Entry[kMostAskedKept];
  int Count = 0;
};
void ReadAskedMemory(AskedMemory& memory);

// A rejoin header that waits for parts (kJoinWaits, kSetAside): asks its sender for them when
// it is due.
void AskForMissingParts(const HeaderPlan& plan);
