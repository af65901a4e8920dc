// What a stopped send or set-up left, recognised by its bytes and cleared (stopped_leftovers.h).
#include "send/stopped_leftovers.h"

#include <cstring>

#include "core/directory_search.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/rejoin_header.h"
#include "files/sent_record.h"
#include "files/transfer_checks.h"
#include "files/whole_file.h"
#include "platform/dos.h"
#include "send/send_checks.h"
#include "send/send_note.h"

namespace {

// The part files and the rejoin header.
constexpr int kMostLeftovers = kMostParts + 2;

struct Leftovers {
  Joined Paths[kMostLeftovers];
  int Count = 0;
  int Parts = 0;
};

// The file at the path read whole into bytes when it holds at most `capacity` bytes: their
// count, or -1 when it cannot be read or is longer.
int ReadWhole(const Joined& path, char* bytes, int capacity) {
  int handle = kNoHandle;
  if (DosOpenRead(path.CStr(), handle) != kDosOk) return -1;
  int length = 0;
  int got = 1;
  bool readable = true;
  while (readable && got > 0 && length < capacity) {
    readable = DosRead(handle, bytes + length, capacity - length, got) == kDosOk;
    if (readable) length += got;
  }
  char more = 0;
  if (readable && length == capacity)
    readable = DosRead(handle, &more, 1, got) == kDosOk && got == 0;
  DosClose(handle);
  return readable ? length : -1;
}

// Whether the file at the path holds the first bytes of `expected` (all of them, or fewer: a write
// cut short), and nothing else.
bool HoldsTheStartOf(const Joined& path, const char* expected, int length) {
  static char bytes[kRejoinHeaderMost];
  const int got = ReadWhole(path, bytes, length);
  return got >= 0 && std::memcmp(bytes, expected, static_cast<size_t>(got)) == 0;
}

// The part number of a name NAME.NNN (0 to 99), or -1.
int PartNumberOf(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr || std::strlen(dot) != 4) return -1;
  int number = 0;
  for (int i = 1; i <= 3; ++i) {
    if (dot[i] < '0' || dot[i] > '9') return -1;
    number = number * 10 + (dot[i] - '0');
  }
  return number < kMostParts ? number : -1;
}

// Adds the part files beside the file (NAME.0??) when every one holds exactly the bytes of its
// part of the file; false, nothing added, at the first that does not (or is no part of it).
bool AddPartsOfTheFile(const TransferChecks& checks, Leftovers& found) {
  const int count = PartCountFor(RunState.FileSize);
  Text<12> names[kMostParts];
  int named = 0;
  DosSearchRec entry;
  for (bool more =
           FindEntry(PartFilesPattern(RunState.DirPart, RunState.NamePart), kAttrArchive, entry);
       more; more = FindNextEntry(entry)) {
    if (named == count) return false;
    names[named++] = Text<12>(entry.Name);
  }
  for (int i = 0; i < named; ++i) {
    const int n = PartNumberOf(names[i].CStr());
    if (n < 0 || n >= count || n >= checks.Parts) return false;
    const Joined path = RunState.DirPart + names[i];
    uint32_t crc = 0;
    int64_t length = 0;
    if (FileCrc32(path, crc, length) != kDosOk || crc != checks.Part[n] ||
        length != ExpectedPartSize(n, count, RunState.FileSize)) {
      return false;
    }
  }
  for (int i = 0; i < named; ++i) found.Paths[found.Count++] = RunState.DirPart + names[i];
  found.Parts = named;
  return true;
}

// A staged transfer of the file under way beside it: its record is there and its staged header
// too. Its parts are its own.
bool StagedTransferUnderWay() {
  const Joined record = StagedRecordPath(RunFileParts());
  return OrdinaryFileSize(record) >= 0 && !RecordOfAnEndedTransfer(record);
}

bool PartFilesThere() {
  DosSearchRec entry;
  return FindEntry(PartFilesPattern(RunState.DirPart, RunState.NamePart), kAttrArchive, entry);
}

// The checks of the file as it is now; false when it cannot be read whole.
bool ChecksOfTheFile(TransferChecks& checks) {
  return ComputeTransferChecks(RunState.FullPath, checks) == kDosOk &&
         checks.Parts == PartCountFor(RunState.FileSize);
}

// Removes the leftovers and logs them under `what`: "a stopped send of F to node N".
void Remove(const Leftovers& found, const Joined& what) {
  Joined removed;
  for (int i = 0; i < found.Count; ++i) {
    if (DosDelete(found.Paths[i].CStr()) != kDosOk) continue;
    if (i < found.Parts && i > 0) continue;  // the parts are named by the first and their count
    if (!removed.Empty()) removed.Append(", ");
    removed.Append(found.Paths[i]);
    if (i == 0 && found.Parts > 1)
      removed.Append(" and " + DecimalText(found.Parts - 1) + " more parts");
  }
  if (!removed.Empty()) LogOutcome("removed what " + what + " left in the way: " + removed);
}

Joined NameLine() {
  return RunState.NamePart + RunState.ExtPart;
}

// The stopped send of this file to this node in the note of sends: true, and its identity, when
// the note holds one of this name line, size and CRC-32.
bool FindStoppedSend(uint32_t fileCrc, TransferIdentity& identity) {
  static NotedSend sends[kMostNotedSends];
  const int count = ReadNotedSends(RunState.NsvDir, sends);
  for (int n = count - 1; n >= 0; --n) {
    if (sends[n].Node == RunState.Node && sends[n].NameLine == Text<12>(NameLine()) &&
        sends[n].Size == RunState.FileSize && sends[n].Crc == fileCrc) {
      identity = sends[n].Identity;
      return true;
    }
  }
  return false;
}

// Adds the file in the current directory named like `pattern` when it holds the start of
// `expected`; true also when there is none.
bool AddWhenItHolds(const Joined& pattern, const char* expected, int length, Leftovers& found) {
  DosSearchRec entry;
  if (!FindEntry(pattern, kAttrArchive, entry)) return true;
  const Joined path(entry.Name);
  if (!HoldsTheStartOf(path, expected, length)) return false;
  found.Paths[found.Count++] = path;
  return true;
}

bool AddTheStoppedSendsHeader(const TransferChecks& checks, Leftovers& found) {
  static char expected[kRejoinHeaderMost];
  const int length = RejoinHeaderBytes(NameLine(), RunState.FileSize, &checks, expected);
  return AddWhenItHolds(RejoinHeaderPath(RunState.NamePart), expected, length, found);
}

// A rejoin header of the file in the current directory that a stopped run wrote for a transfer of
// it that this node sent (a last step, a header sent again for a request, parlowen-resend
// --header): it holds the first bytes of the header of a recorded transfer of this file, under
// the record's identity, with the sender's number the line carries (this node's, or none).
bool AddARecordedHeader(const TransferChecks& fileChecks, Leftovers& found) {
  DosSearchRec entry;
  if (!FindEntry(RejoinHeaderPath(RunState.NamePart), kAttrArchive, entry)) return true;
  const Joined path(entry.Name);
  if (!LeftRejoinHeaderOf(path, RunState.FullPath, NameLine(), RunState.FileSize, fileChecks)) {
    return false;
  }
  found.Paths[found.Count++] = path;
  return true;
}

// The rejoin header in the current directory, if any, when it is the noted stopped send's or a
// recorded transfer's: true (and it is added), or false when it is someone else's.
bool HeaderOfAStoppedRun(bool noted, const TransferChecks& checks, Leftovers& found) {
  const int before = found.Count;
  if (noted && AddTheStoppedSendsHeader(checks, found)) return true;
  found.Count = before;
  return AddARecordedHeader(checks, found);
}

// The staged header's temporary file in NsvDir that a set-up of this file wrote: its first four
// lines are the mark, the name line, the size and the first part to send.
bool SetUpBegunHere(const Joined& temporary) {
  const Joined start = Joined(kStagedMark) + "\r\n" + NameLine() + "\r\n" +
                       DecimalText(RunState.FileSize) + "\r\n0\r\n";
  char bytes[256];
  const int got = ReadWhole(temporary, bytes, sizeof bytes);
  return got >= start.Length() &&
         std::memcmp(bytes, start.Data(), static_cast<size_t>(start.Length())) == 0;
}

}  // namespace

namespace {

// A whole rejoin header of the name line at the path, its lines ending in CR LF, whose checks and
// identity are those of a transfer of the file at filePath in the record: one sent of the file as
// it was before it changed.
bool WholeRecordedHeader(const Joined& headerPath, const Joined& filePath, const Joined& nameLine,
                         const SentRecord& record) {
  static char bytes[kRejoinHeaderMost];
  static Joined lines[kMostParts + 4];
  const int length = ReadWhole(headerPath, bytes, kRejoinHeaderMost);
  if (length <= 0 || bytes[length - 1] != '\n') return false;
  int count = 0;
  for (int at = 0; at < length && count < kMostParts + 4;) {
    int end = at;
    while (end < length && bytes[end] != '\n') ++end;
    if (end == at || bytes[end - 1] != '\r') return false;
    lines[count++].Assign(bytes + at, end - 1 - at);
    at = end + 1;
  }
  int16_t code = 0;
  if (count < 4 || !(lines[0] == nameLine)) return false;
  const int32_t size = TextToNumber(lines[1], code);
  static TransferChecks read;
  read = TransferChecks();
  if (code != 0 || size <= 0 ||
      ReadCheckLines(lines + 2, count - 2, PartCountFor(size), read) != ChecksFound::kValid ||
      read.Identity.Empty()) {
    return false;
  }
  for (int i = 0; i < record.Count; ++i) {
    const SentTransfer& sent = record.Entry[i];
    if (sent.Identity == read.Identity && sent.Path == Text<79>(filePath) &&
        sent.Crc == read.File && sent.Parts == read.Parts) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool LeftRejoinHeaderOf(const Joined& headerPath, const Joined& filePath, const Joined& nameLine,
                        int32_t size, const TransferChecks& fileChecks) {
  static SentRecord record;
  ReadSentRecord(record);
  if (WholeRecordedHeader(headerPath, filePath, nameLine, record)) return true;
  static TransferChecks checks;
  static char expected[kRejoinHeaderMost];
  for (int i = 0; i < record.Count; ++i) {
    const SentTransfer& sent = record.Entry[i];
    if (!(sent.Path == Text<79>(filePath)) || sent.Crc != fileChecks.File ||
        sent.Parts != fileChecks.Parts) {
      continue;
    }
    checks = fileChecks;
    checks.Identity = sent.Identity;
    const int32_t senders[] = {RunState.ThisNode, 0};
    for (const int32_t from : senders) {
      checks.From = from;
      const int length = RejoinHeaderBytes(nameLine, size, &checks, expected);
      if (HoldsTheStartOf(headerPath, expected, length)) return true;
    }
  }
  return false;
}

void ClearWhatAStoppedSendLeft() {
  DosSearchRec entry;
  if (!FindEntry(RejoinHeaderPath(RunState.NamePart), kAttrArchive, entry) && !PartFilesThere()) {
    return;
  }
  static TransferChecks checks;
  if (!ChecksOfTheFile(checks) || StagedTransferUnderWay()) return;
  const bool noted = FindStoppedSend(checks.File, checks.Identity);
  checks.From = SenderWord();
  Leftovers found;
  // Parts only with the note (a send of this file was stopped); a header also when it is a
  // recorded transfer's.
  if (PartFilesThere() && (!noted || !AddPartsOfTheFile(checks, found))) return;
  if (!HeaderOfAStoppedRun(noted, checks, found)) return;
  Remove(found, "a stopped send of " + NameLine() + " to node " + RunState.Node);
}

void ClearWhatAStoppedSetUpLeft() {
  const Joined header = NsvHeaderPath(RunState.NsvDir, RunState.NamePart);
  const Joined temporary = TemporaryPathFor(header);
  // A rejoin header in the current directory that a stopped run wrote for a recorded transfer of
  // the file, while no staged transfer of it is under way.
  DosSearchRec entry;
  if (FindEntry(RejoinHeaderPath(RunState.NamePart), kAttrArchive, entry) &&
      OrdinaryFileSize(header) < 0 && !StagedTransferUnderWay()) {
    static TransferChecks checks;
    Leftovers found;
    if (ChecksOfTheFile(checks) && AddARecordedHeader(checks, found) && found.Count > 0) {
      Remove(found, "a stopped run of a transfer of " + NameLine());
    }
  }
  if (OrdinaryFileSize(temporary) < 0 || OrdinaryFileSize(header) >= 0 || !PartFilesThere() ||
      !SetUpBegunHere(temporary) || StagedTransferUnderWay()) {
    return;
  }
  static TransferChecks checks;
  Leftovers found;
  if (!ChecksOfTheFile(checks) || !AddPartsOfTheFile(checks, found)) return;
  found.Paths[found.Count++] = temporary;
  Remove(found, "a stopped set-up of " + NameLine());
}
