// The relay configuration lookup and the program's fatal stop for a missing file.
#pragma once

// Reads Recvzip and WWIV_NET and the relay tool's configuration; leaves NetNum and NsvDir in
// RunState. Writes "Net Num:-> " + the number + "..." to the console. A missing configuration
// file ends the run through FatalNotFound.
void ReadRelayConfig();

// An empty line, "Fatal File Not Found Error!", exit status 1.
[[noreturn]] void FatalNotFound();
