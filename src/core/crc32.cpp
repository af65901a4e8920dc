// CRC-32 (zip, PNG) a byte at a time from a table made once, at compile time, and the check's
// words and lines.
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

constexpr int kCheckDigits = 8;
// The word and its blank that begin every check line.
constexpr int kLineHead = sizeof kCheckWord;

Joined LineHead() {
  return Joined(kCheckWord) + " ";
}

}  // namespace

uint32_t Crc32Update(uint32_t running, const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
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
  return StartsWithCheckWord(line) && ReadCheckDigits(Joined(line.Data() + kLineHead), crc);
}

bool ReadPartCheckLine(const Joined& line, int part, uint32_t& crc) {
  const Joined word = PartExtension(part);
  const int digitsAt = kLineHead + word.Length() + 1;
  if (line.Length() != digitsAt + kCheckDigits || !StartsWithCheckWord(line)) return false;
  if (!(Text<4>(Joined(line.Data() + kLineHead)) == word)) return false;
  if (line[digitsAt - 1] != ' ') return false;
  return ReadCheckDigits(Joined(line.Data() + digitsAt), crc);
}
