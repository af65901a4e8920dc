// The check of a transfer, one unit: its value (CRC-32 as zip and PNG compute it: the reflected
// polynomial 0xEDB88320, started from all ones and inverted at the end), its word "CRC32", its
// eight capital hexadecimal digits, and its lines in a header or record:
//
//   CRC32 1A2B3C4D         the whole file
//   CRC32 .000 89ABCDEF    part .000
//
// with their readers. The transfer checks every part and the joined file with it; every place
// that writes or reads a check takes it from here.
#pragma once

#include <cstdint>

#include "core/text.h"

// The running value of a CRC before the first byte.
inline constexpr uint32_t kCrc32Start = 0xFFFFFFFFu;

// Takes `count` more bytes into a running value.
uint32_t Crc32Update(uint32_t running, const char* bytes, int count);
// The CRC of the bytes taken into a running value so far.
inline uint32_t Crc32Final(uint32_t running) {
  return running ^ 0xFFFFFFFFu;
}

// The check's word, the first word of each of its lines.
inline constexpr char kCheckWord[] = "CRC32";

// The check as its lines, the memory of joined files and the tools write it: "1A2B3C4D".
Joined CheckDigits(uint32_t crc);
// True, and the check, when the word is exactly that form (capitals only).
bool ReadCheckDigits(const Joined& word, uint32_t& crc);

// The line of the whole file's check, "CRC32 1A2B3C4D", and of part n's, "CRC32 .000 89ABCDEF".
Joined FileCheckLine(uint32_t crc);
Joined PartCheckLine(int part, uint32_t crc);
// True, and the check, when the line is exactly that layout (for part n).
bool ReadFileCheckLine(const Joined& line, uint32_t& crc);
bool ReadPartCheckLine(const Joined& line, int part, uint32_t& crc);
// True when the line begins with the check's word and a blank: a check line, right or damaged.
bool StartsWithCheckWord(const Joined& line);
