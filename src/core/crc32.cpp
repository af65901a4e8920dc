// CRC-32 (zip, PNG) a byte at a time from a table made once, at compile time.
#include "core/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[n] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Update(uint32_t running, const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    running = kTable[(running ^ static_cast<uint8_t>(bytes[i])) & 0xFFu] ^ (running >> 8);
  }
  return running;
}
