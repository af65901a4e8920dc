// The words of a parlowen-resend command, read by parlowen-resend and written by
// parlowen-status, which names the command a sending operator runs for a transfer that waits:
//
//   parlowen-resend NODE FILE PARTS [--header] [--check CRC]
//
// PARTS is "all", or a list of parts by their extensions, runs of them joined by "-" and the
// items by ",", no blanks: ".001,.003-.005". CRC is the CRC-32 of the whole file as its rejoin
// header's check line gives it: eight hexadecimal digits.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/transfer_names.h"

inline constexpr char kResendProgram[] = "parlowen-resend";
inline constexpr char kHeaderOption[] = "--header";
inline constexpr char kCheckOption[] = "--check";
inline constexpr char kAllParts[] = "all";

// The parts a PARTS word names.
struct PartSet {
  bool All = false;              // "all": every part of the file
  bool Wanted[kMostParts] = {};  // else part n is named
};

// True, and the parts, when the word is "all" or a list as above whose every extension is
// ".000" to ".099" and whose every run goes upwards; false for anything else.
bool ReadPartsWord(const char* word, PartSet& parts);

// The list word of the parts n, from <= n < to, that are marked in `marked`: ".001,.003-.005".
// It ends before the first item that would make it longer than `room`; `next` is then the part
// that item starts with, else `to`. Empty when no part is marked in the range.
Joined PartsWord(const bool* marked, int from, int to, int room, int& next);

// True, and the CRC, when the word is eight hexadecimal digits (either case).
bool ReadCheckWord(const char* word, uint32_t& crc);
