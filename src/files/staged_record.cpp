// The record of a staged transfer, NAME.STG beside the staged file: writing and reading it.
#include "files/staged_record.h"

#include "core/numbers.h"
#include "core/transfer_names.h"
#include "files/whole_file.h"
#include "platform/dos.h"

namespace {

constexpr int kRecordLines = 5;
// More than the longest record: the mark, a name line of 79 characters, a size of 11, a node of
// 6 and an NsvDir of 30, each with CR LF.
constexpr int kLongestRecord = 256;

// The lines of the bytes, each ended by CR LF; false when the bytes are not exactly `count` such
// lines or a line is longer than a text holds.
bool SplitLines(const char* bytes, int length, Joined* lines, int count) {
  int line = 0;
  int start = 0;
  for (int i = 0; i + 1 < length; ++i) {
    if (bytes[i] != '\r' || bytes[i + 1] != '\n') continue;
    if (line == count || i - start > Joined::kCapacity) return false;
    lines[line++].Assign(bytes + start, i - start);
    start = i + 2;
    ++i;
  }
  return line == count && start == length;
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
  const Joined lines[kRecordLines] = {kRecordMark, record.NameLine, DecimalText(record.Size),
                                      record.Node, record.NsvDir};
  const int written = WriteTemporaryFile(path, lines, kRecordLines);
  if (written != kDosOk) return written;
  return PutTemporaryInPlace(path);
}

bool ReadStagedRecord(const Joined& path, StagedRecord& record) {
  char bytes[kLongestRecord];
  int length = 0;
  if (!ReadSmallFile(path, bytes, kLongestRecord, length)) return false;
  Joined lines[kRecordLines];
  if (!SplitLines(bytes, length, lines, kRecordLines)) return false;
  if (!(lines[0] == kRecordMark)) return false;
  int16_t code = 0;
  const int32_t size = TextToNumber(lines[2], code);
  if (code != 0 || !(DecimalText(size) == lines[2])) return false;
  if (lines[1].Length() > record.NameLine.kCapacity || lines[3].Length() > record.Node.kCapacity ||
      lines[4].Length() > record.NsvDir.kCapacity) {
    return false;
  }
  record.NameLine = lines[1];
  record.Size = size;
  record.Node = lines[3];
  record.NsvDir = lines[4];
  return true;
}
