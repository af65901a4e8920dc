// This node's block of the relay configuration, as the tools read it: the file that RECVZIP
// names, else Recvzip.CFG in the current directory; the block of network WWIV_NET (five lines a
// block, network 0 first), each line read up to its first blank.
#pragma once

#include <cstdint>

#include "core/text.h"

struct RelayBlock {
  int32_t ThisNode = 0;  // line 1
  Joined NetworkName;    // line 2
  Joined NetworkDir;     // line 3, closed with a backslash
  Joined NsvDir;         // line 4, the non-source-verified files directory, closed alike
  Joined MailDir;        // line 5, closed alike
};

// Reads this node's block; false with the reason in error (no tool's name before it).
bool ReadRelayBlock(RelayBlock& block, Joined& error);
