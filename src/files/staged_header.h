// The staged header: the whole state of a one-part-per-day transfer. Written through
// RunState.OutFile, never in place (see staged_header.cpp).
#pragma once

#include <cstdint>

#include "core/text.h"

void WriteStagedHeader(const Joined& path, const Joined& nameLine, int32_t size, int16_t nextPart,
                       const Text<6>& node, uint16_t month, uint16_t day);
