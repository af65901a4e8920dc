// The rejoin header: the name of the file to rebuild and its size, sent with the parts. Written
// through RunState.OutFile; every operation on the channel is followed by CheckIo.
#pragma once

#include <cstdint>

#include "core/text.h"

void WriteRejoinHeader(const Joined& path, const Joined& nameLine, int32_t size);
