// The receive mode, -r.
#pragma once

#include "core/text.h"

// Handles every header in NsvDir: rejoin headers by joining their files, the first staged header
// by the daily step of its transfer.
void ReceiveScan();

// "Header NAME.HDR left alone: " + the reason + ".", a whole console line.
void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason);
