// Queueing for binkd: what recvzip.exe does when the network directory holds BINKP.CFG.
//
//   - A file is copied into the spool of its own, SPOOL\NODE\NAME in the network directory
//     (NODE the node number), and named in the destination's flow file with the prefix that has
//     binkd delete the copy once sent. The copy is written under a hidden name and renamed into
//     place, and only then listed.
//   - A mail message goes into the destination's netmail packet, from this node's operator to
//     the destination's.
//   - Both only while holding the destination's busy flag, taken with a bounded wait. A file
//     whose name still waits in the node's spool (listed, not yet sent) goes into the next place
//     of it, SPOOL\NODE\2 to SPOOL\NODE\9, listed after it; only a name waiting in all nine is
//     refused. A copy that is not listed was left by a run that stopped before listing it, and
//     is replaced.
//   - A copy is stamped with a time of its own bytes (SpoolCopyTime in the source): binkd skips a
//     file offered under the name, size and time of one in its inbound.
#pragma once

#include "common/queue_item.h"
#include "core/text.h"

// Queues the file at sourcePath for node `to` under the name; false with the reason in error,
// and then nothing is queued.
bool QueueForBinkd(const Joined& networkDir, int32_t to, ItemKind kind, const Joined& name,
                   const Joined& sourcePath, Joined& error);
