// The simulated network's side of recvzip.exe: an item queued in the network directory that
// every node shares, for relaynet to carry. The queue format is shared with relaynet:
// common/queue_item.h.
#pragma once

#include <cstdint>

#include "common/queue_item.h"
#include "core/text.h"
#include "recvzip/node_config.h"

// Whether the network's registry (common/queue_item.h) lists node `to`; gives 0 or the DOS error
// of reading it.
int RegistryListsNode(const Joined& networkDir, int32_t to, bool& listed);

// Queues the file at sourcePath for node `to` under the name; false with the reason in error,
// and then nothing is queued.
bool QueueItem(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
               const Joined& sourcePath, Joined& error);

// The simulated network's transport: QueueItem for a node that the registry lists; refused,
// with the reason in error, for any other.
bool QueueOnSimulatedNetwork(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
                             const Joined& sourcePath, Joined& error);
