// CRC-32 against the values zip and PNG give for known inputs, whole and in pieces; the check's
// digits and lines written and read back, and what their readers refuse.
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
  EXPECT_EQ(Crc(bytes), 0x59AFA61Bu);  // as zip computes it: every table of the eight is used
}

TEST(CheckLines, WrittenLinesReadBack) {
  for (uint32_t crc : {0x00000000u, 0x1A2B3C4Du, 0xFFFFFFFFu, 0x0000BEEFu}) {
    const Joined digits = CheckDigits(crc);
    EXPECT_EQ(digits.Length(), 8);
    uint32_t back = 0;
    EXPECT_TRUE(ReadCheckDigits(digits, back));
    EXPECT_EQ(back, crc);
    back = 0;
    EXPECT_TRUE(ReadFileCheckLine(FileCheckLine(crc), back));
    EXPECT_EQ(back, crc);
    for (int part : {0, 9, 10, 99}) {
      back = 0;
      EXPECT_TRUE(ReadPartCheckLine(PartCheckLine(part, crc), part, back)) << part;
      EXPECT_EQ(back, crc) << part;
    }
  }
  EXPECT_EQ(std::string(FileCheckLine(0x1A2B3C4Du).CStr()), "CRC32 1A2B3C4D");
  EXPECT_EQ(std::string(PartCheckLine(7, 0x89ABCDEFu).CStr()), "CRC32 .007 89ABCDEF");
}

// Lines that are not exactly the layout: refused by their reader, the check left alone; a line
// that begins with the word and a blank is still a check line (a damaged one).
TEST(CheckLines, ReadersRefuseWhatIsNotTheLayout) {
  struct Case {
    const char* line;
    int part;  // -1: the whole file's line
    bool checkLine;
  } cases[] = {
      {"CRC32 1a2b3c4d", -1, true},
      {"CRC32 1A2B3C4", -1, true},
      {"CRC32 1A2B3C4D0", -1, true},
      {"CRC32  1A2B3C4D", -1, true},
      {"CRC32 1A2B3C4G", -1, true},
      {"CRC32 .000 1A2B3C4D", -1, true},
      {"crc32 1A2B3C4D", -1, false},
      {"CRC321A2B3C4D", -1, false},
      {"CRC32", -1, false},
      {"", -1, false},
      {"CRC32 .001 1A2B3C4D", 0, true},
      {"CRC32 .000 1A2B3C4", 0, true},
      {"CRC32 .000  1A2B3C4D", 0, true},
      {"CRC32 .0001A2B3C4D", 0, true},
      {"CRC32 000 01A2B3C4D", 0, true},
      {"CRC32 1A2B3C4D", 0, true},
      {"CRC32 .010 1A2B3C4D", 1, true},
      {"CRC .000 1A2B3C4D", 0, false},
  };
  for (const Case& c : cases) {
    uint32_t crc = 7;
    const Joined line(c.line);
    const bool read =
        c.part < 0 ? ReadFileCheckLine(line, crc) : ReadPartCheckLine(line, c.part, crc);
    EXPECT_FALSE(read) << '"' << c.line << '"';
    EXPECT_EQ(crc, 7u) << '"' << c.line << '"';
    EXPECT_EQ(StartsWithCheckWord(line), c.checkLine) << '"' << c.line << '"';
  }
  // Bytes after the digits, a NUL among them, make no check line either.
  static const char kWithNul[] = "CRC32 1A2B3C4D\0\0000";
  for (const int part : {-1, 0}) {
    Joined line;
    const char* digits = part < 0 ? kWithNul : "CRC32 .000 1A2B3C4D\0";
    line.Assign(digits, part < 0 ? static_cast<int>(sizeof kWithNul) - 1 : 20);
    uint32_t crc = 7;
    EXPECT_FALSE(part < 0 ? ReadFileCheckLine(line, crc) : ReadPartCheckLine(line, part, crc));
    EXPECT_EQ(crc, 7u);
  }
}

}  // namespace
