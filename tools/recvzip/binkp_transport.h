// The binkp transport of recvzip.exe: an item queued in binkd's outbound (binkp/binkp_queue.h)
// when the network directory holds BINKP.CFG.
#pragma once

#include <cstdint>

#include "common/queue_item.h"
#include "core/text.h"
#include "recvzip/node_config.h"

// Queues the file for binkd; false with the reason in error, and then nothing is queued. A
// transfer's rejoin header gets a line of its own on the console.
bool QueueOverBinkp(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
                    const Joined& sourcePath, Joined& error);
