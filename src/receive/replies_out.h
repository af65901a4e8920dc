// What a destination sends back to the sender of a transfer whose header names it (FROM): the
// receipt of a join. Each reply is written in the current directory under its own name
// (reply_files.h), handed to the relay tool with the command tail of every send, and deleted;
// one in the way of an operator's file of that name is not sent. None goes to a header without
// an identity or a sender, or when this node's own number is not known. A reply that does not go
// out is logged and costs the run nothing else.
#pragma once

#include "files/transfer_checks.h"

// The most replies one run sends.
inline constexpr int kMostRepliesSentARun = 20;

// After the join (or the removal of a second delivery) of the transfer of these checks.
void SendReceipt(const TransferChecks& sums, const Joined& file);
