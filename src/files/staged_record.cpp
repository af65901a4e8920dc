// The record of a staged transfer, NAME.STG beside the staged file: writing and reading it.
#include "files/staged_record.h"

#include "core/numbers.h"
#include "core/part_files.h"
#include "core/transfer_names.h"
#include "files/whole_file.h"
#include "platform/dos.h"

namespace {

// The five lines of the transfer, then the file's check and one for each of up to 100 parts,
// the transfer's identity, and the failure line while its steps fail.
constexpr int kRecordLines = 5;
constexpr int kMostRecordLines = kRecordLines + 1 + kMostParts + 1 + 1;
constexpr char kFailureMark[] = "Failing since ";
// More than the longest record: the mark, a name line of 79 characters, a size of 11, a node of
// 6 and an NsvDir of 30, then the file's check line (14) and 100 part check lines (19), the
// identity line with what may follow it (64), each with CR LF; and a failure line of up to 255
// characters.
constexpr int kLongestRecord = 256 + 16 + kMostParts * 21 + 64 + 64 + 257;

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

// Four digits, '-', two, '-', two: the date of a failure line.
bool ReadFailureDate(const char* text, StepFailure& failure) {
  for (int i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  auto number = [text](int from, int digits) {
    int value = 0;
    for (int i = from; i < from + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  failure.Year = number(0, 4);
  failure.Month = number(5, 2);
  failure.Day = number(8, 2);
  return failure.Month >= 1 && failure.Month <= 12 && failure.Day >= 1 && failure.Day <= 31;
}

// A failure line: the mark, the date, ": " and a reason.
bool ReadFailureLine(const Joined& line, StepFailure& failure) {
  const int mark = static_cast<int>(sizeof kFailureMark) - 1;
  Joined head;
  head.Assign(line.Data(), line.Length() < mark ? line.Length() : mark);
  if (line.Length() < mark + 12 || !(head == kFailureMark)) return false;
  const char* rest = line.Data() + mark;
  if (!ReadFailureDate(rest, failure) || rest[10] != ':' || rest[11] != ' ') return false;
  failure.Why.Assign(rest + 12, line.Length() - mark - 12);
  failure.Failing = true;
  return true;
}

void AppendTwo(Joined& text, int value) {
  text.Append(static_cast<char>('0' + value / 10 % 10));
  text.Append(static_cast<char>('0' + value % 10));
}

}  // namespace

Joined StepFailureLine(const StepFailure& failure) {
  Joined line = kFailureMark;
  line.Append(DecimalText(failure.Year / 1000 % 10).CStr());
  line.Append(DecimalText(failure.Year / 100 % 10).CStr());
  AppendTwo(line, failure.Year);
  line.Append('-');
  AppendTwo(line, failure.Month);
  line.Append('-');
  AppendTwo(line, failure.Day);
  line.Append(": ");
  line.Append(failure.Why);
  return line;
}

int WriteStagedRecord(const Joined& path, const StagedRecord& record) {
  Joined lines[kMostRecordLines] = {kRecordMark, record.NameLine, DecimalText(record.Size),
                                    record.Node, record.NsvDir};
  int count = kRecordLines;
  if (record.HasChecks) {
    lines[count++] = FileCheckLine(record.Checks.File);
    for (int n = 0; n < record.Checks.Parts && n < kMostParts; ++n) {
      lines[count++] = PartCheckLine(n, record.Checks.Part[n]);
    }
    if (!record.Checks.Identity.Empty()) lines[count++] = IdentityLine(record.Checks.Identity, record.Checks.From);
  }
  if (record.Failure.Failing) lines[count++] = StepFailureLine(record.Failure);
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
  // The failure line, while the transfer fails, comes last.
  StepFailure failure;
  if (count > kRecordLines && ReadFailureLine(lines[count - 1], failure)) --count;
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
  record.Failure = failure;
  return true;
}
