// CRC-32 (zip, PNG) eight bytes at a time from tables made at compile time ("slicing by
// eight": each table carries a byte's effect one position further), and the check's words and
// lines.
#include "core/crc32.h"

#include <array>

#include "core/numbers.h"
#include "core/part_files.h"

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

constexpr int kSlices = 8;
using SliceTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr SliceTables MakeSliceTables() {
  SliceTables tables{};
  tables[0] = kTable;
  for (int slice = 1; slice < kSlices; ++slice) {
    for (uint32_t n = 0; n < 256; ++n) {
      const uint32_t before = tables[slice - 1][n];
      tables[slice][n] = (before >> 8) ^ kTable[before & 0xFFu];
    }
  }
  return tables;
}

constexpr SliceTables kSliceTables = MakeSliceTables();

// Four bytes as the little-end-first word the reflected CRC takes them in.
uint32_t Word(const char* bytes) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

constexpr int kCheckDigits = 8;
// The word and its blank that begin every check line.
constexpr int kLineHead = sizeof kCheckWord;

Joined LineHead() {
  return Joined(kCheckWord) + " ";
}

}  // namespace

uint32_t Crc32Update(uint32_t running, const char* bytes, int count) {
  const SliceTables& t = kSliceTables;
  int i = 0;
  for (; i + kSlices <= count; i += kSlices) {
    const uint32_t one = running ^ Word(bytes + i);
    const uint32_t two = Word(bytes + i + 4);
    running = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu] ^
              t[4][one >> 24] ^ t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu] ^
              t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
  }
  for (; i < count; ++i) {
    running = kTable[(running ^ static_cast<uint8_t>(bytes[i])) & 0xFFu] ^ (running >> 8);
  }
  return running;
}

Joined CheckDigits(uint32_t crc) {
  return HexText(crc, kCheckDigits);
}

bool ReadCheckDigits(const Joined& word, uint32_t& crc) {
  return ReadHexText(word, kCheckDigits, crc);
}

Joined FileCheckLine(uint32_t crc) {
  return LineHead() + CheckDigits(crc);
}

Joined PartCheckLine(int part, uint32_t crc) {
  return LineHead() + PartExtension(part) + " " + CheckDigits(crc);
}

bool StartsWithCheckWord(const Joined& line) {
  return line.Length() >= kLineHead && LineHead() == Text<kLineHead>(line);
}

bool ReadFileCheckLine(const Joined& line, uint32_t& crc) {
  // The whole line: a byte after the digits (a NUL too) makes it none.
  return line.Length() == kLineHead + kCheckDigits && StartsWithCheckWord(line) &&
         ReadCheckDigits(Joined(line.Data() + kLineHead), crc);
}

bool ReadPartCheckLine(const Joined& line, int part, uint32_t& crc) {
  const Joined word = PartExtension(part);
  const int digitsAt = kLineHead + word.Length() + 1;
  if (line.Length() != digitsAt + kCheckDigits || !StartsWithCheckWord(line)) return false;
  if (!(Text<4>(Joined(line.Data() + kLineHead)) == word)) return false;
  if (line[digitsAt - 1] != ' ') return false;
  return ReadCheckDigits(Joined(line.Data() + digitsAt), crc);
}
