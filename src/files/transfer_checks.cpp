// The check lines of a transfer, and the CRCs of files read in one pass.
#include "files/transfer_checks.h"

#include "core/crc32.h"
#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "core/today.h"
#include "files/file_lines.h"
#include "platform/dos.h"

namespace {

// The lengths leave out the closing zero: "TRANSFER " counts 9 with its blank, " FROM " counts 6
// with both blanks. The 14 date and time digits, the '-' and the 8 hexadecimal digits must add up
// to kIdentityLength, 23.
constexpr char kIdentityWord[] = "TRANSFER ";
constexpr int kIdentityWordLength = 9;
constexpr int kDateTimeDigits = 14;
constexpr char kFromWord[] = " FROM ";
constexpr int kFromWordLength = 6;
constexpr int kMostNodeDigits = 5;
constexpr int kIdentityHexDigits = 8;
// A read of a file to check: one part's worth, so that a part is one read and a whole file of
// 100 parts a hundred.
constexpr int kReadSize = kPartSize;

// Pads with zeros to a fixed width by walking a power of ten down: 7 in two digits starts at scale
// 10 and gives "07". Digits above the width are dropped, so 123 in two digits gives "23".
void AppendDecimal(Joined& word, int value, int digits) {
  int scale = 1;
  for (int i = 1; i < digits; ++i) scale *= 10;
  for (; scale > 0; scale /= 10) word.Append(static_cast<char>('0' + value / scale % 10));
}

// A line of blanks and tabs, or none at all: what an editor or a transport may leave after the
// last line.
bool IsBlankLine(const Joined& line) {
  // An empty line never enters the loop and so counts as blank.
  for (int i = 0; i < line.Length(); ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

bool AtEndOfInFile() {
  const bool atEnd = PeekChar(RunState.InFile) < 0;
  CheckIo();
  return atEnd;
}

Joined NextInLine() {
  const Joined line = ReadTextLine(Joined::kCapacity);
  CheckIo();
  return line;
}

// The line read after the size line, and every line after it, are blank.
bool OnlyBlankLinesFrom(const Joined& first) {
  // The caller has already taken this line off the channel, so it is judged here before the rest
  // is read.
  if (!IsBlankLine(first)) return false;
  while (!AtEndOfInFile()) {
    if (!IsBlankLine(NextInLine())) return false;
  }
  return true;
}

// Reads the open handle to its end, taking the bytes into the running CRC of the whole and of
// each part; gives the DOS error number of a failed read.
int ReadChecking(int handle, TransferChecks& checks, int64_t& length) {
  char buffer[kReadSize];
  uint32_t whole = kCrc32Start;
  uint32_t part = kCrc32Start;
  int64_t inPart = 0;
  length = 0;
  for (;;) {
    int got = 0;
    const int read = DosRead(handle, buffer, kReadSize, got);
    if (read != kDosOk) return read;
    if (got == 0) break;
    whole = Crc32Update(whole, buffer, got);
    // One read may end inside a part or run over its end, so the bytes are split at part
    // boundaries whatever size the reads have. A file of 70000 bytes gives parts of 30720, 30720
    // and 8560.
    for (int at = 0; at < got;) {
      const int room = static_cast<int>(kPartSize - inPart);
      const int take = got - at < room ? got - at : room;
      part = Crc32Update(part, buffer + at, take);
      at += take;
      inPart += take;
      length += take;
      if (inPart < kPartSize) continue;
      // Tested before the store, so that a part beyond kMostParts never lands outside Part.
      if (checks.Parts >= kMostParts) return kDosDiskWriteError;
      checks.Part[checks.Parts++] = Crc32Final(part);
      part = kCrc32Start;
      inPart = 0;
    }
  }
  // The last, shorter part. A file that ends exactly on a boundary has nothing left here, and an
  // empty file ends with no parts at all.
  if (inPart > 0) {
    if (checks.Parts >= kMostParts) return kDosDiskWriteError;
    checks.Part[checks.Parts++] = Crc32Final(part);
  }
  checks.File = Crc32Final(whole);
  return kDosOk;
}

}  // namespace

// Parts goes back to 0 because ReadChecking appends from there; Identity and From stay as the
// caller had them. After a failed read the parts done so far remain in checks and File is not
// updated, so checks mean something only when 0 is returned.
int ComputeTransferChecks(const Joined& dosPath, TransferChecks& checks) {
  int handle = kNoHandle;
  const int opened = DosOpenRead(dosPath.CStr(), handle);
  if (opened != kDosOk) return opened;
  checks.Parts = 0;
  int64_t length = 0;
  const int read = ReadChecking(handle, checks, length);
  DosClose(handle);
  return read;
}

// One below INT64_MAX, because FileCrc32UpTo adds 1 to the limit and the sum must not overflow.
int FileCrc32(const Joined& dosPath, uint32_t& crc, int64_t& length) {
  return FileCrc32UpTo(dosPath, INT64_MAX - 1, crc, length);
}

int FileCrc32UpTo(const Joined& dosPath, int64_t most, uint32_t& crc, int64_t& length) {
  int handle = kNoHandle;
  const int opened = DosOpenRead(dosPath.CStr(), handle);
  if (opened != kDosOk) return opened;
  char buffer[kReadSize];
  uint32_t running = kCrc32Start;
  length = 0;
  int result = kDosOk;
  while (length <= most) {
    int got = 0;
    // The one byte past the limit is what shows a longer file. With a limit of 40000, full reads
    // take 30720 and then at most 9281 bytes, and a length of 40001 ends the loop.
    const int64_t left = most + 1 - length;
    result = DosRead(handle, buffer, left < kReadSize ? static_cast<int>(left) : kReadSize, got);
    if (result != kDosOk || got == 0) break;
    running = Crc32Update(running, buffer, got);
    length += got;
  }
  DosClose(handle);
  crc = Crc32Final(running);
  return result;
}

TransferIdentity NewTransferIdentity() {
  // The clock is read once, so that all the fields belong to the same moment; reading it per field
  // could join one day's date to the next day's time.
  const ClockReading now = ReadClock();
  Joined word;
  AppendDecimal(word, now.Year, 4);
  AppendDecimal(word, now.Month, 2);
  AppendDecimal(word, now.Day, 2);
  AppendDecimal(word, now.Hour, 2);
  AppendDecimal(word, now.Minute, 2);
  AppendDecimal(word, now.Second, 2);
  word.Append('-');
  word.Append(HexText(static_cast<uint32_t>(DosProcessId()), kIdentityHexDigits));
  return TransferIdentity(word);
}

Joined IdentityLine(const TransferIdentity& identity, int32_t from) {
  Joined line = kIdentityWord + Joined(identity);
  if (from > 0) line.Append(kFromWord + DecimalText(from));
  return line;
}

bool ReadIdentityLine(const Joined& line, TransferIdentity& identity) {
  // Position 32, just after the identity. The length test comes first, since the loop and the
  // hexadecimal field below read 23 characters from word without looking at the length again.
  constexpr int kEnd = kIdentityWordLength + kIdentityLength;
  if (line.Length() < kEnd || !(Text<kIdentityWordLength>(line) == kIdentityWord)) return false;
  const char* word = line.Data() + kIdentityWordLength;
  for (int i = 0; i < kDateTimeDigits; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
  }
  uint32_t number = 0;
  Joined digits;
  digits.Assign(word + kDateTimeDigits + 1, kIdentityHexDigits);
  if (word[kDateTimeDigits] != '-' || !ReadHexText(digits, kIdentityHexDigits, number)) {
    return false;
  }
  // Later fields follow after one blank; the identity itself ends there.
  if (line.Length() > kEnd && (line[kEnd] != ' ' || line.Length() == kEnd + 1)) return false;
  identity.Assign(word, kIdentityLength);
  return true;
}

int32_t SenderOfIdentityLine(const Joined& line) {
  // The number starts at position 38 (9 + 23 + 6), so a line of 38 characters or fewer names no
  // sender.
  constexpr int kAt = kIdentityWordLength + kIdentityLength + kFromWordLength;
  TransferIdentity identity;
  if (!ReadIdentityLine(line, identity) || line.Length() <= kAt) return 0;
  if (!(Text<kAt>(line) == Text<kIdentityWordLength + kIdentityLength>(line) + kFromWord)) return 0;
  int32_t number = 0;
  int at = kAt;
  for (; at < line.Length() && line[at] != ' '; ++at) {
    // Refusing a sixth digit keeps number at 99999 or less, well inside 32 bits, before the range
    // is tested at the end.
    if (line[at] < '0' || line[at] > '9' || at - kAt >= kMostNodeDigits) return 0;
    number = number * 10 + (line[at] - '0');
  }
  // A leading zero refuses both "0" and "07"; the second test refuses a lone blank closing the
  // line, as ReadIdentityLine does after the identity.
  if (line[kAt] == '0' || (at < line.Length() && at + 1 == line.Length())) return 0;
  return number <= 65535 ? number : 0;
}

ChecksFound ReadCheckLines(const Joined* lines, int count, int partCount, TransferChecks& checks) {
  if (count == 0 || !StartsWithCheckWord(lines[0])) {
    for (int n = 0; n < count; ++n) {
      if (!IsBlankLine(lines[n])) return ChecksFound::kDamaged;
    }
    return ChecksFound::kNone;
  }
  // The range is tested before anything is stored in Part. Two parts need 3 lines, or 4 with the
  // identity.
  if (partCount < 0 || partCount > kMostParts ||
      (count != partCount + 1 && count != partCount + 2)) {
    return ChecksFound::kDamaged;
  }
  // Filled apart and copied at the end, so that damaged lines leave the caller's checks as they
  // were.
  TransferChecks read;
  if (!ReadFileCheckLine(lines[0], read.File)) return ChecksFound::kDamaged;
  for (int n = 0; n < partCount; ++n) {
    if (!ReadPartCheckLine(lines[n + 1], n, read.Part[n])) return ChecksFound::kDamaged;
  }
  if (count == partCount + 2) {
    if (!ReadIdentityLine(lines[count - 1], read.Identity)) return ChecksFound::kDamaged;
    // A sender that cannot be read gives 0 and does not damage the checks.
    read.From = SenderOfIdentityLine(lines[count - 1]);
  }
  read.Parts = static_cast<int16_t>(partCount);
  checks = read;
  return ChecksFound::kValid;
}

void PutTransferChecks(const TransferChecks& checks) {
  PutTextLine(FileCheckLine(checks.File));
  for (int n = 0; n < checks.Parts; ++n) PutTextLine(PartCheckLine(n, checks.Part[n]));
  // The sender goes out only as part of the identity line; without an identity, From is not
  // written.
  if (!checks.Identity.Empty()) PutTextLine(IdentityLine(checks.Identity, checks.From));
}

// Follows the same rules as ReadCheckLines, but takes the lines off the channel as it goes, so the
// size line must just have been read. The two must be changed together, or a record and a header
// would be judged differently.
ChecksFound ReadHeaderChecks(int partCount, TransferChecks& checks) {
  if (AtEndOfInFile()) return ChecksFound::kNone;
  const Joined first = NextInLine();
  if (!StartsWithCheckWord(first)) {
    return OnlyBlankLinesFrom(first) ? ChecksFound::kNone : ChecksFound::kDamaged;
  }
  if (partCount < 0 || partCount > kMostParts) return ChecksFound::kDamaged;
  TransferChecks read;
  if (!ReadFileCheckLine(first, read.File)) return ChecksFound::kDamaged;
  for (int n = 0; n < partCount; ++n) {
    if (!ReadPartCheckLine(NextInLine(), n, read.Part[n])) return ChecksFound::kDamaged;
  }
  // At most the identity may follow the last part's line.
  if (!AtEndOfInFile()) {
    const Joined line = NextInLine();
    if (!ReadIdentityLine(line, read.Identity)) return ChecksFound::kDamaged;
    read.From = SenderOfIdentityLine(line);
  }
  // Even a blank line here is damage: blank lines are accepted only where there are no checks at
  // all.
  if (!AtEndOfInFile()) return ChecksFound::kDamaged;
  read.Parts = static_cast<int16_t>(partCount);
  checks = read;
  return ChecksFound::kValid;
}
