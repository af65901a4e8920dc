// A staged header lies in NsvDir, where a header from the network can lie too, so only a header
// that names a bare plain file of the current directory after which it is itself named, and a
// node of letters and digits, gets its step, and only when this node set it up: its record lies
// beside the file, where the network does not write. A rejoin header must name a bare plain file
// after which it is itself named, as every sender names it: any other could join another
// transfer's parts into that file, short, and delete that transfer's real header. Its file is
// joined only when every part is in NsvDir with its size, nothing else matches the pattern that
// the copy joins, and no file of its name is there to be written over. A staged transfer moves
// one step on each calendar day that differs from its last step's.
#include "files/header_judgement.h"

#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/name_line.h"
#include "files/transfer_checks.h"
#include "platform/dos.h"

namespace {

constexpr const char* kDirectoryTooLong = "the current directory is too long to name the file";
constexpr const char* kNotNamedAfterItsFile = "the header is not named after its file";

// How many files match the pattern, each DOS name once; twin gets the first name that has a
// twin in other letter case (empty when none has).
int16_t MatchingFiles(const Joined& pattern, Text<12>& twin) {
  int16_t count = 0;
  twin.Clear();
  DosSearchRec entry;
  for (bool found = FindEntry(pattern, kAttrArchive, entry); found; found = FindNextEntry(entry)) {
    ++count;
    if (entry.Twin && twin.Empty()) twin = entry.Name;
  }
  return count;
}

// The network writes into NsvDir, so a record lying there proves nothing. Whether the current
// directory is NsvDir is told by the directories themselves, not by how the current directory
// and the configuration spell them (another drive letter, a bind mount, a doubled backslash):
// true only when both are known and differ.
bool CurrentDirectoryIsNot(const Joined& nsvDirPath) {
  DosDirId current;
  DosDirId nsvDir;
  return DosDirIdentity(".", current) == kDosOk &&
         DosDirIdentity(nsvDirPath.CStr(), nsvDir) == kDosOk && !(current == nsvDir);
}

// A staged header without its record here: a run in another directory than the one the file
// was staged from, or a header that is not this node's. The words say which record was looked
// for where.
Joined NoRecordHere(const Text<8>& headerName) {
  const Text<12> recordName = headerName + kRecordExtension;
  return "no record " + recordName + " in the current directory " +
         SplitPath(ExpandPath(recordName)).Dir +
         "; run -r in the directory the file was staged from, or it is not this node's";
}

// The name is the part's name and a further extension ("REPORT.001.BAD2").
bool NamesACopyOf(const Joined& name, const Joined& partName) {
  if (name.Length() <= partName.Length() || name[partName.Length()] != '.') return false;
  for (int i = 0; i < partName.Length(); ++i) {
    if (name[i] != partName[i]) return false;
  }
  return true;
}

}  // namespace

bool PathPartsNameTheFile(const Text<79>& nameLine) {
  Joined capitals;
  for (int i = 0; i < nameLine.Length(); ++i) capitals.Append(DosUpper(nameLine[i]));
  return RunState.NamePart + RunState.ExtPart == capitals &&
         RunState.DirPart + RunState.NamePart + RunState.ExtPart == RunState.FullPath;
}

void SetJoinedFileParts(const Text<79>& nameLine) {
  Joined capitals;
  for (int i = 0; i < nameLine.Length(); ++i) capitals.Append(DosUpper(nameLine[i]));
  Text<67> dirPart;
  SplitPath(capitals, dirPart, RunState.NamePart, RunState.ExtPart);
  RunState.DirPart = RunState.NsvDir;
  RunState.FullPath = AnnouncedFilePath();
}

Joined AnnouncedFilePath() {
  return JoinedFilePath(RunState.NsvDir, RunState.NamePart, RunState.ExtPart);
}

const char* RejoinHeaderFault(const Text<8>& headerName, bool sizeLineThere, bool sizeIsNumber) {
  // A drive or directory in the name line is dropped: the file is joined in NsvDir.
  const Text<79> base = NameLineBase(RunState.FileName);
  if (const char* fault = NameLineFault(base)) return fault;
  SetJoinedFileParts(base);
  if (!(RunState.NamePart == headerName)) return kNotNamedAfterItsFile;
  // A header of one line announces no size: not the empty file, which a size line of 0 does.
  if (!sizeLineThere) return "it has no size line";
  if (!sizeIsNumber) return "its size line is not a number";
  return nullptr;
}

const char* StagedHeaderFault(const Text<8>& headerName) {
  if (const char* fault = NameLineFault(RunState.FileName)) return fault;
  if (!PlainNode(RunState.StagedNode)) return "the node is not 1 to 6 letters and digits";
  SetPathParts(RunState.FileName);
  if (!PathPartsNameTheFile(RunState.FileName)) return kDirectoryTooLong;
  if (!(RunState.NamePart == headerName)) return kNotNamedAfterItsFile;
  return nullptr;
}

bool FindStagedRecordOf(const Joined& nsvDir, const Text<8>& headerName, StagedRecord& record) {
  if (!CurrentDirectoryIsNot(nsvDir)) return false;
  if (!ReadStagedRecord(ExpandPath(headerName + kRecordExtension), record)) return false;
  return DosSameDirectory(record.NsvDir.CStr(), nsvDir.CStr());
}

bool FindStagedRecord(const Text<8>& headerName, StagedRecord& record) {
  return FindStagedRecordOf(RunState.NsvDir, headerName, record);
}

bool StagedRecordMatches(const StagedRecord& record) {
  return record.NameLine == RunState.FileName && record.Size == RunState.FileSize &&
         record.Node == RunState.StagedNode;
}

Joined OwnStagedHeaderFault(const Text<8>& headerName, const char* badLine, StagedRecord& record,
                            bool& replaced) {
  replaced = false;
  if (badLine != nullptr) return Joined("its ") + badLine + " line is not a number";
  if (const char* fault = StagedHeaderFault(headerName)) return fault;
  if (!FindStagedRecord(headerName, record)) return NoRecordHere(headerName);
  if (StagedRecordMatches(record)) return "";
  replaced = true;
  return "it does not match the record of the transfer this node set up under its name";
}

bool RejoinSizeJoinable(int32_t size) {
  return size >= 1 && size <= kLargestFile;
}

int64_t OrdinaryFileSize(const Joined& path) {
  DosSearchRec entry;
  return FindEntry(path, kAttrArchive, entry) ? entry.FullSize : -1;
}

bool JoinedNameInTheWay() {
  DosSearchRec entry;
  return FindEntry(AnnouncedFilePath(), kAttrArchive | kAttrDirectory, entry);
}

void FindRejoinParts(RejoinParts& parts) {
  parts.Count = PartCountFor(RunState.FileSize);
  parts.Present = 0;
  parts.WrongPart = -1;
  parts.WrongSize = 0;
  parts.Matching = -1;
  parts.Twin.Clear();
  for (int n = 0; n < kMostParts; ++n) parts.Here[n] = false;
  DosBeginOneMoment();  // the NSV directory is checked once for the parts and their search
  for (int n = 0; n < parts.Count && n < kMostParts; ++n) {
    const int64_t size = OrdinaryFileSize(PartFileName(RunFileParts(), n));
    if (size < 0) continue;
    parts.Here[n] = true;
    ++parts.Present;
    if (parts.WrongPart < 0 && size != ExpectedPartSize(n, parts.Count, RunState.FileSize)) {
      parts.WrongPart = static_cast<int16_t>(n);
      parts.WrongSize = size;
    }
  }
  parts.BeyondCount = 0;
  for (bool& beyond : parts.Beyond) beyond = false;
  if (parts.Present == parts.Count && parts.WrongPart < 0) {
    parts.Matching =
        MatchingFiles(PartFilesPattern(RunState.NsvDir, RunState.NamePart), parts.Twin);
    for (int n = parts.Count; n < kMostParts && parts.Matching > parts.Count; ++n) {
      if (OrdinaryFileSize(PartFileName(RunFileParts(), n)) < 0) continue;
      parts.Beyond[n] = true;
      ++parts.BeyondCount;
    }
  }
  DosEndOneMoment();
}

JoinState JoinStateOf(const RejoinParts& parts, bool beyondKeptAside) {
  if (parts.Present < parts.Count) return JoinState::kPartsMissing;
  if (parts.WrongPart >= 0) return JoinState::kWrongPartSize;
  if (!parts.Twin.Empty()) return JoinState::kTwinPart;
  const int beyond = beyondKeptAside ? parts.BeyondCount : 0;
  if (parts.Matching - beyond != parts.Count) return JoinState::kStrayFiles;
  return JoinState::kJoinable;
}

Joined SetAsideName(const Text<8>& base, int part, int copy, AsideKind kind) {
  Joined name = base + PartExtension(part) + (kind == AsideKind::kFailed ? ".BAD" : ".WAIT");
  if (copy > 1) name.Append(DecimalText(copy));
  return name;
}

bool IsSetAsideName(const char* name, Text<8>& base, int& part, AsideKind& kind) {
  const Joined text = name;
  int dot = 0;
  while (dot < text.Length() && text[dot] != '.') ++dot;
  if (dot == 0 || dot > 8 || text.Length() < dot + 8) return false;
  const char* rest = text.Data() + dot;
  if (rest[1] != '0' || rest[2] < '0' || rest[2] > '9' || rest[3] < '0' || rest[3] > '9' ||
      rest[4] != '.') {
    return false;
  }
  const char* word = rest + 5;
  const auto wordIs = [&](const char* expected) {
    int i = 0;
    for (; expected[i] != '\0'; ++i) {
      if (DosUpper(word[i]) != expected[i]) return 0;
    }
    return i;
  };
  int length = wordIs("BAD");
  kind = AsideKind::kFailed;
  if (length == 0) {
    length = wordIs("WAIT");
    kind = AsideKind::kWaiting;
  }
  if (length == 0) return false;
  const char* copy = word + length;
  int digits = 0;
  for (; copy[digits] != '\0'; ++digits) {
    if (copy[digits] < '0' || copy[digits] > '9' || digits == 2) return false;
  }
  Joined capitals;
  for (int i = 0; i < dot; ++i) capitals.Append(DosUpper(text[i]));
  base = capitals;
  part = (rest[2] - '0') * 10 + (rest[3] - '0');
  return true;
}

void FindSetAsidePlace(int part, const Joined& partPath, SetAsidePlace& place, AsideKind kind) {
  place.Duplicate = false;
  place.Full = false;
  const int64_t partSize = OrdinaryFileSize(partPath);
  bool partRead = false;
  uint32_t partCrc = 0;
  for (int copy = 1; copy <= kMostSetAsideCopies; ++copy) {
    place.Path = RunState.NsvDir + SetAsideName(RunState.NamePart, part, copy, kind);
    // No DOS name, so no search finds it: its bytes tell its size.
    uint32_t heldCrc = 0;
    int64_t heldSize = 0;
    const int held = FileCrc32(place.Path, heldCrc, heldSize);
    if (held == kDosFileNotFound) return;
    if (held != kDosOk || heldSize != partSize) continue;
    if (!partRead) {
      int64_t length = 0;
      if (FileCrc32(partPath, partCrc, length) != kDosOk || length != partSize) continue;
      partRead = true;
    }
    if (heldCrc == partCrc) {
      place.Duplicate = true;
      return;
    }
  }
  place.Full = true;
}

bool FindMatchingSetAsideCopy(int part, int64_t size, uint32_t crc, Joined& path) {
  // The copies of the part follow its own name in the directory's order of names.
  const Joined partName = RunState.NamePart + PartExtension(part);
  const Joined copyPrefix = partName + ".";
  Joined after = partName;
  Joined name;
  while (NextHostNameHolding(RunState.NsvDir, after, copyPrefix.CStr(), name)) {
    after = name;
    if (!NamesACopyOf(after, partName)) return false;
    Text<8> base;
    int copyOf = 0;
    AsideKind kind = AsideKind::kFailed;
    if (!IsSetAsideName(name.CStr(), base, copyOf, kind) || copyOf != part) continue;
    uint32_t held = 0;
    int64_t length = 0;
    path = RunState.NsvDir + after;
    if (FileCrc32(path, held, length) == kDosOk && length == size && held == crc) return true;
  }
  return false;
}

bool StagedStepDue() {
  return RunState.StagedMonth != static_cast<int32_t>(RunState.TodayMonth) ||
         RunState.StagedDay != static_cast<int32_t>(RunState.TodayDay);
}

bool StagedPartsLeft() {
  return RunState.NextPart < RunState.PartCount;
}
