// CRC-32 against the values zip and PNG give for known inputs, whole and in pieces.
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint32_t Crc(const std::string& bytes) {
  return Crc32Final(Crc32Update(kCrc32Start, bytes.data(), static_cast<int>(bytes.size())));
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1, '\0'), 0xD202EF8Du},
      {std::string(4, '\xFF'), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc(c.bytes), c.crc) << '"' << c.bytes << '"';
}

TEST(Crc32, PiecesGiveTheValueOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  uint32_t running = kCrc32Start;
  for (size_t at = 0; at < bytes.size(); at += 4097) {
    const size_t count = std::min<size_t>(4097, bytes.size() - at);
    running = Crc32Update(running, bytes.data() + at, static_cast<int>(count));
  }
  EXPECT_EQ(Crc32Final(running), Crc(bytes));
}

}  // namespace
