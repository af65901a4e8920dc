// The staged header: the whole state of a one-part-per-day transfer. Written through
// RunState.OutFile, never in place (see staged_header.cpp).
#pragma once

#include <cstdint>

#include "core/text.h"

// Writes the header at the path whole; a failure stops the program by the I/O-error rule and
// leaves the old header, if any, as it was.
void WriteStagedHeader(const Joined& path, const Joined& nameLine, int32_t size, int16_t nextPart,
                       const Text<6>& node, uint16_t month, uint16_t day);

// Writes the header's temporary file only (TemporaryPathFor(path)), complete and closed, for the
// set-up to put in place with PutTemporaryInPlace once the transfer's parts and record are there.
// A failure stops the program by the I/O-error rule, no temporary left.
void WriteStagedHeaderTemporary(const Joined& path, const Joined& nameLine, int32_t size,
                                int16_t nextPart, const Text<6>& node, uint16_t month,
                                uint16_t day);
