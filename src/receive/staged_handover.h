// The staged branch of the receive scan. It runs while the header is still open for reading; the
// scan closes it afterwards.
#pragma once

#include "core/text.h"

// A staged header whose line 1 has been read, met before the run has taken a staged step: reads
// its fields and, when it is one of this node's own transfers, hands them to SendNextPart. False
// when the header was left alone; it then does not count as the run's staged header.
bool HandOverStagedHeader(const Text<8>& headerName);

// A staged header whose line 1 has been read, met after the run's staged header: true when it is
// one of this node's own transfers, which waits for the next run (the scan ends there, and
// nothing is said of it). Any other is reported and left alone as before the run's staged header.
bool OwnStagedHeaderWaits(const Text<8>& headerName);
