// CRC-32 as zip and PNG compute it: the reflected polynomial 0xEDB88320, started from all ones
// and inverted at the end. The transfer checks every part and the joined file with it.
#pragma once

#include <cstdint>

// The running value of a CRC before the first byte.
inline constexpr uint32_t kCrc32Start = 0xFFFFFFFFu;

// Takes `count` more bytes into a running value.
uint32_t Crc32Update(uint32_t running, const char* bytes, int count);
// The CRC of the bytes taken into a running value so far.
inline uint32_t Crc32Final(uint32_t running) {
  return running ^ 0xFFFFFFFFu;
}
