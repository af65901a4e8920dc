// What recvzip.exe takes from this node's block of the relay configuration, read by parlowen's
// own reader (relay/relay_config.h): the file that RECVZIP names, else Recvzip.CFG in the
// current directory; the block of network WWIV_NET. Of its lines recvzip.exe uses 1 (this node's
// number), 3 (the network directory) and, for -i, 4 (the NSV directory, by parlowen's rules).
#pragma once

#include <cstdint>

#include "core/text.h"

struct NodeConfig {
  int32_t ThisNode = 0;  // line 1
  Joined NetworkDir;     // line 3, closed with a backslash
  Joined NsvDir;         // line 4, closed alike; empty when it is missing or too long
  Joined NsvProblem;     // why NsvDir is empty: parlowen's line for it
};

// Reads this node's block; false with the reason in error ("Recvzip: " before it).
bool ReadNodeConfig(NodeConfig& node, Joined& error);
