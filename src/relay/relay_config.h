// The relay configuration lookup.
#pragma once

// Reads Recvzip and WWIV_NET and the relay tool's configuration; leaves NetNum and NsvDir in
// RunState. Writes "Net Num:-> " + the number + "..." to the console. A missing configuration
// file ends the run through FatalNotFound.
void ReadRelayConfig();

// The lookup as every mode starts with it: "Reading Recvzip Config...", the lookup, "Done.".
void ReadConfiguration();
