// The record of a staged transfer, NAME.STG beside the staged file: writing and reading it.
#include "files/staged_record.h"

#include "core/numbers.h"
#include "core/part_files.h"
#include "core/transfer_names.h"
#include "files/whole_file.h"
#include "platform/dos.h"

namespace {

// The five lines of the transfer, then the file's check and one for each of up to 100 parts.
constexpr int kRecordLines = 5;
constexpr int kMostRecordLines = kRecordLines + 1 + kMostParts + 1;
// More than the longest record: the mark, a name line of 79 characters, a size of 11, a node of
// 6 and an NsvDir of 30, then the file's check line (14) and 100 part check lines (19), each
// with CR LF.
constexpr int kLongestRecord = 256 + 16 + kMostParts * 21 + 64;

// The lines of the bytes, each ended by CR LF, up to `most` of them; false when the bytes are
// not such lines, there are more of them, or a line is longer than a text holds.
bool SplitLines(const char* bytes, int length, Joined* lines, int most, int& count) {
  count = 0;
  int start = 0;
  for (int i = 0; i + 1 < length; ++i) {
    if (bytes[i] != '\r' || bytes[i + 1] != '\n') continue;
    if (count == most || i - start > Joined::kCapacity) return false;
    lines[count++].Assign(bytes + start, i - start);
    start = i + 2;
    ++i;
  }
  return start == length;
}

// The whole file, up to `capacity` bytes; false when it cannot be read or is longer.
bool ReadSmallFile(const Joined& path, char* bytes, int capacity, int& length) {
  int handle = kNoHandle;
  if (DosOpenRead(path.CStr(), handle) != kDosOk) return false;
  length = 0;
  bool ok = true;
  for (;;) {
    int got = 0;
    if (DosRead(handle, bytes + length, capacity - length, got) != kDosOk) ok = false;
    if (!ok || got == 0) break;
    length += got;
    if (length == capacity) {
      ok = false;
      break;
    }
  }
  DosClose(handle);
  return ok;
}

}  // namespace

int WriteStagedRecord(const Joined& path, const StagedRecord& record) {
  Joined lines[kMostRecordLines] = {kRecordMark, record.NameLine, DecimalText(record.Size),
                                    record.Node, record.NsvDir};
  int count = kRecordLines;
  if (record.HasChecks) {
    lines[count++] = FileCheckLine(record.Checks.File);
    for (int n = 0; n < record.Checks.Parts && n < kMostParts; ++n) {
      lines[count++] = PartCheckLine(n, record.Checks.Part[n]);
    }
    if (!record.Checks.Identity.Empty()) lines[count++] = IdentityLine(record.Checks.Identity);
  }
  const int written = WriteTemporaryFile(path, lines, count);
  if (written != kDosOk) return written;
  return PutTemporaryInPlace(path);
}

bool ReadStagedRecord(const Joined& path, StagedRecord& record) {
  char bytes[kLongestRecord];
  int length = 0;
  if (!ReadSmallFile(path, bytes, kLongestRecord, length)) return false;
  Joined lines[kMostRecordLines];
  int count = 0;
  if (!SplitLines(bytes, length, lines, kMostRecordLines, count)) return false;
  if (count < kRecordLines || !(lines[0] == kRecordMark)) return false;
  int16_t code = 0;
  const int32_t size = TextToNumber(lines[2], code);
  if (code != 0 || !(DecimalText(size) == lines[2])) return false;
  if (lines[1].Length() > record.NameLine.kCapacity || lines[3].Length() > record.Node.kCapacity ||
      lines[4].Length() > record.NsvDir.kCapacity) {
    return false;
  }
  // Five lines alone: a record written before the checks were kept. Any line after them must be
  // the checks of a file of the recorded size, nothing else.
  TransferChecks checks;
  const bool hasChecks = count > kRecordLines;
  if (hasChecks && ReadCheckLines(lines + kRecordLines, count - kRecordLines, PartCountFor(size),
                                  checks) != ChecksFound::kValid) {
    return false;
  }
  record.NameLine = lines[1];
  record.Size = size;
  record.Node = lines[3];
  record.NsvDir = lines[4];
  record.HasChecks = hasChecks;
  record.Checks = hasChecks ? checks : TransferChecks{};
  return true;
}
