// recvzip.exe: the relay tool at a node of the simulated network. It hands a file, or a mail
// message, for another node to the network by queueing it in the network directory that every
// node shares; relaynet carries the queue to the nodes. When the network directory holds
// BINKP.CFG, it queues into a binkd outbound instead (binkp/binkp_queue.h).
//
//   recvzip -nNODE FILE       queue a copy of FILE for NODE
//   recvzip -nNODE -m FILE    ask "Send this message? (s)end/(a)bort", read one answer from
//                             standard input, and queue FILE as a mail message on "s"
//   recvzip -i INBOUND        move what binkd received into the NSV directory (binkp/arrivals.h)
//
// Exit status 0 only when the whole item is queued; otherwise a clear line on the console and
// exit status 1, with nothing queued.
//
// The configuration is read by parlowen's own reader (relay/relay_config.h): the file that
// RECVZIP names, else Recvzip.CFG in the current directory; the block of network WWIV_NET. Of
// its lines recvzip.exe uses 1 (this node's number), 3 (the network directory) and, for -i, 4
// (the NSV directory, by parlowen's rules).
//
// The queue format is shared with relaynet: common/queue_item.h.
#pragma once

#include <cstdint>

#include "common/queue_item.h"
#include "common/tool_io.h"
#include "core/text.h"

// What recvzip.exe takes from this node's block of the relay configuration.
struct NodeConfig {
  int32_t ThisNode = 0;  // line 1
  Joined NetworkDir;     // line 3, closed with a backslash
  Joined NsvDir;         // line 4, closed alike; empty when it is missing or too long
  Joined NsvProblem;     // why NsvDir is empty: parlowen's line for it
};

// Reads this node's block; false with the reason in error ("Recvzip: " before it).
bool ReadNodeConfig(NodeConfig& node, Joined& error);

// The whole tool, over the command line of DosParamStr; gives the exit status.
int RecvzipMain();

// Whether the network's registry (common/queue_item.h) lists node `to`; gives 0 or the DOS error
// of reading it.
int RegistryListsNode(const Joined& networkDir, int32_t to, bool& listed);

// Queues the file at sourcePath for node `to` under the name; false with the reason in error,
// and then nothing is queued.
bool QueueItem(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
               const Joined& sourcePath, Joined& error);
