// recvzip.exe: the relay tool at a node of the simulated network. It hands a file, or a mail
// message, for another node to the network by queueing it in the network directory that every
// node shares; relaynet carries the queue to the nodes. When the network directory holds
// BINKP.CFG, it queues into a binkd outbound instead (binkp_queue.h).
//
//   recvzip -nNODE FILE       queue a copy of FILE for NODE
//   recvzip -nNODE -m FILE    ask "Send this message? (s)end/(a)bort", read one answer from
//                             standard input, and queue FILE as a mail message on "s"
//   recvzip -i INBOUND        move what binkd received into the NSV directory (arrivals.h)
//
// Exit status 0 only when the whole item is queued; otherwise a clear line on the console and
// exit status 1, with nothing queued.
//
// The configuration is found the way parlowen finds it: the file that RECVZIP names, else
// Recvzip.CFG in the current directory; the block of network WWIV_NET (five lines a block,
// network 0 first). The lines of a block, each read up to its first blank:
//   1 this node's number   2 the network's name   3 the network directory (DOS path)
//   4 the non-source-verified files directory     5 the mail directory
//
// The queue format is shared with relaynet: common/queue_item.h.
#pragma once

#include <cstdint>

#include "common/queue_item.h"
#include "common/relay_block.h"
#include "common/tool_io.h"
#include "core/text.h"

// The whole tool, over the command line of DosParamStr; gives the exit status.
int RecvzipMain();

// Queues the file at sourcePath for node `to` under the name; false with the reason in error,
// and then nothing is queued.
bool QueueItem(const RelayBlock& block, int32_t to, ItemKind kind, const Joined& name,
               const Joined& sourcePath, Joined& error);
