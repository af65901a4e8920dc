// The notice "Message.KVT", written through RunState.OutFile.
#pragma once

#include <cstdint>

#include "core/text.h"

void WriteNotice(int16_t partCount, const Joined& nameLine);
