// The rejoin header: the name of the file to rebuild and its size, sent with the parts, then the
// check lines of the file and of each of its parts (files/transfer_checks.h), which a receiver
// that reads the two lines never reads. Written through RunState.OutFile; every operation on the
// channel is followed by CheckIo.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

// Writes the rejoin header at the path, replacing any file of that name: the name line and the
// size, then, when checks is not null, the check of the whole file and one for each of its
// checks->Parts parts, and the transfer's identity when it has one. Null writes the two lines alone
// (a transfer set up by an earlier version, whose record holds no checks; the destination then
// judges the file by its size).
void WriteRejoinHeader(const Joined& path, const Joined& nameLine, int32_t size,
                       const TransferChecks* checks);

// The length in bytes of the header that WriteRejoinHeader writes with the same values.
int32_t RejoinHeaderLength(const Joined& nameLine, int32_t size, const TransferChecks* checks);

// The longest header: a name line, a size, the file's check, one for each of kMostParts parts and
// the identity line, each at most a text's length and its line end.
inline constexpr int kRejoinHeaderMost = (kMostParts + 4) * (Joined::kCapacity + 2);

// The bytes that WriteRejoinHeader writes with the same values, into text (room for
// kRejoinHeaderMost bytes); their count.
int32_t RejoinHeaderBytes(const Joined& nameLine, int32_t size, const TransferChecks* checks,
                          char* text);
