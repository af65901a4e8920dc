// The relay configuration lookup.
#pragma once

#include <cstdint>

// Reads Recvzip and WWIV_NET and the relay tool's configuration; leaves NetNum and NsvDir in
// RunState. Writes "Net Num:-> " + the number + "..." to the console. A missing configuration
// file ends the run through FatalNotFound.
void ReadRelayConfig();

// The same lookup without the console's "Net Num:-> " words, for a program that only reports
// where a node's transfers stand. Its failures end the run as ReadRelayConfig's do.
void ReadRelayConfigQuietly();

// The lookup as every mode starts with it: "Reading Recvzip Config...", the lookup, "Done.".
void ReadConfiguration();

// The block of the configuration file that the lookup reads: NetNum when it is a number above 0,
// else 0.
int16_t ConfigBlock();
