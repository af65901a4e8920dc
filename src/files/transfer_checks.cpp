// The check lines of a transfer, and the CRCs of files read in one pass.
#include "files/transfer_checks.h"

#include "core/crc32.h"
#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "files/file_lines.h"
#include "platform/dos.h"

namespace {

// A read of a file to check: one part's worth, so that a part is one read and a whole file of
// 100 parts a hundred.
constexpr int kReadSize = kPartSize;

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
    for (int at = 0; at < got;) {
      const int room = static_cast<int>(kPartSize - inPart);
      const int take = got - at < room ? got - at : room;
      part = Crc32Update(part, buffer + at, take);
      at += take;
      inPart += take;
      length += take;
      if (inPart < kPartSize) continue;
      if (checks.Parts >= kMostParts) return kDosDiskWriteError;
      checks.Part[checks.Parts++] = Crc32Final(part);
      part = kCrc32Start;
      inPart = 0;
    }
  }
  if (inPart > 0) {
    if (checks.Parts >= kMostParts) return kDosDiskWriteError;
    checks.Part[checks.Parts++] = Crc32Final(part);
  }
  checks.File = Crc32Final(whole);
  return kDosOk;
}

}  // namespace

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

int FileCrc32(const Joined& dosPath, uint32_t& crc, int64_t& length) {
  int handle = kNoHandle;
  const int opened = DosOpenRead(dosPath.CStr(), handle);
  if (opened != kDosOk) return opened;
  char buffer[kReadSize];
  uint32_t running = kCrc32Start;
  length = 0;
  int result = kDosOk;
  for (;;) {
    int got = 0;
    result = DosRead(handle, buffer, kReadSize, got);
    if (result != kDosOk || got == 0) break;
    running = Crc32Update(running, buffer, got);
    length += got;
  }
  DosClose(handle);
  crc = Crc32Final(running);
  return result;
}

ChecksFound ReadCheckLines(const Joined* lines, int count, int partCount, TransferChecks& checks) {
  if (count == 0 || !StartsWithCheckWord(lines[0])) return ChecksFound::kNone;
  if (partCount < 0 || partCount > kMostParts || count != partCount + 1) {
    return ChecksFound::kDamaged;
  }
  TransferChecks read;
  if (!ReadFileCheckLine(lines[0], read.File)) return ChecksFound::kDamaged;
  for (int n = 0; n < partCount; ++n) {
    if (!ReadPartCheckLine(lines[n + 1], n, read.Part[n])) return ChecksFound::kDamaged;
  }
  read.Parts = static_cast<int16_t>(partCount);
  checks = read;
  return ChecksFound::kValid;
}

void PutTransferChecks(const TransferChecks& checks) {
  PutTextLine(FileCheckLine(checks.File));
  for (int n = 0; n < checks.Parts; ++n) PutTextLine(PartCheckLine(n, checks.Part[n]));
}

ChecksFound ReadHeaderChecks(int partCount, TransferChecks& checks) {
  TextFile& file = RunState.InFile;
  if (PeekChar(file) < 0) {
    CheckIo();
    return ChecksFound::kNone;
  }
  const Joined first = ReadTextLine(Joined::kCapacity);
  CheckIo();
  if (!StartsWithCheckWord(first)) return ChecksFound::kNone;
  if (partCount < 0 || partCount > kMostParts) return ChecksFound::kDamaged;
  TransferChecks read;
  if (!ReadFileCheckLine(first, read.File)) return ChecksFound::kDamaged;
  for (int n = 0; n < partCount; ++n) {
    const Joined line = ReadTextLine(Joined::kCapacity);
    CheckIo();
    if (!ReadPartCheckLine(line, n, read.Part[n])) return ChecksFound::kDamaged;
  }
  // Nothing may follow the last part's line.
  const bool atEnd = PeekChar(file) < 0;
  CheckIo();
  if (!atEnd) return ChecksFound::kDamaged;
  read.Parts = static_cast<int16_t>(partCount);
  checks = read;
  return ChecksFound::kValid;
}
