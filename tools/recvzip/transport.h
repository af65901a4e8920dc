// The transports recvzip.exe hands an item to, and the choice among them: the first in the table
// whose set-up the network directory holds carries every item of the node; the simulated
// network, last, carries when no other is set up. A transport is its entry here and its own
// file (its set-up and its queue).
#pragma once

#include <cstdint>

#include "common/queue_item.h"
#include "core/text.h"
#include "recvzip/node_config.h"

struct Transport {
  const char* Name;  // "binkp", "simulated network"
  // Whether the network directory is set up for this transport.
  bool (*SetUp)(const Joined& networkDir);
  // Queues the file at sourcePath for node `to` under the name; false with the reason in error,
  // and then nothing is queued.
  bool (*Queue)(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
                const Joined& sourcePath, Joined& error);
};

// The transport that carries the items of the node whose network directory this is.
const Transport& TransportFor(const Joined& networkDir);
// Every transport in the order they are asked; count gives how many.
const Transport* Transports(int& count);
