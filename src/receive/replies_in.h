// The replies that arrive at a sender (reply_files.h): receipts and requests in its NSV
// directory, judged
// like every other arrival. A reply is acted on only when it is exactly its layout, under the
// name its own transfer gives it, an ordinary file of its own (no link followed), for a
// transfer in this node's record of what it sent, from the very node it was sent to, and for
// the file's CRC as sent; anything else is refused with one line in the log and among the
// refusals parlowen-status shows. Every reply is removed once judged. A run judges at most
// kMostRepliesARun of them; the rest wait for the next run.
#pragma once

inline constexpr int kMostRepliesARun = 20;
// A transfer sent whole that has had no receipt for kDaysBeforeHeaderAgain days has its rejoin
// header sent again (the header may be what was lost), but only to a node known to answer (one
// whose receipt or request this node took before: a node that does not know replies never gets
// a file it did not ask for), kMostHeaderResends times at most, a few a run.
inline constexpr int kDaysBeforeHeaderAgain = 3;
inline constexpr int kMostHeaderResends = 3;
inline constexpr int kMostHeaderResendsARun = 5;

// A request is served only once a calendar day for a transfer, and only while the recorded file
// is unchanged (its CRC as sent): the asked parts, cut from the file, go to the node by the whole
// send's command tail, a staged transfer's one part at most (beside its daily step).
//
// After the scan of the headers: the receipts, then the requests, that have arrived.
void TakeArrivedReplies();
