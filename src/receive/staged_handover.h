// The staged branch of the receive scan. It runs while the header is still open for reading; the
// scan closes it afterwards.
#pragma once

#include "core/text.h"

// A staged header whose line 1 has been read: reads its fields and hands them to SendNextPart.
// False when the header was refused and left alone; it then does not count as the run's staged
// header.
bool HandOverStagedHeader(const Text<8>& headerName);
