// The receive scan's plan. A rejoin header is joined only when it passes its checks, announces a
// joinable size, its file's name is free in NsvDir, every part is there whole and, when the header
// carries check lines, matches its check, and the joined file fits on NsvDir's drive. A part that
// fails its check is set aside, so that its right copy can arrive. A join that a killed run left
// (the note in the lock file) is finished when the file it made is whole, and made again when
// the file under its name is only the start of it. The first
// staged header of this node's own gets the run's daily step; the next one of this node's ends
// the scan, and it and every header after it wait for a later run. Any other staged header is
// left alone and does not count as the run's staged header.
#include "receive/scan_plan.h"

#include "core/io_check.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

constexpr int kCompareBlock = 4096;

void StartPlan(const Text<8>& headerName, const ScanReach& reach, HeaderPlan& plan) {
  plan.Header = headerName;
  plan.Reached = !reach.Ended;
  plan.Why.Clear();
  plan.Replaced = false;
  plan.File.Clear();
  plan.Size = 0;
  plan.PartCount = 0;
  plan.Join = JoinState::kPartsMissing;
  plan.NextPart = 0;
  plan.Node.Clear();
  plan.Month = 0;
  plan.Day = 0;
  plan.Due = false;
  plan.PartsLeft = false;
  plan.Parts = RejoinParts{};
  plan.Checks = ChecksFound::kNone;
  plan.Failing = 0;
  for (bool& fails : plan.Fails) fails = false;
  plan.TakingBack = 0;
  for (bool& back : plan.TakeBack) back = false;
  plan.FreeBytes = 0;
  plan.NeededBytes = 0;
  plan.Interrupted = false;
  plan.PartMade = false;
  plan.IsRemembered = false;
}

// The file under the joined name has the size and, when crc is given, the CRC-32.
bool JoinedFileIs(int32_t size, bool hasCrc, uint32_t crc) {
  if (OrdinaryFileSize(AnnouncedFilePath()) != size) return false;
  if (!hasCrc) return true;
  uint32_t found = 0;
  int64_t length = 0;
  return FileCrc32(AnnouncedFilePath(), found, length) == kDosOk && length == size && found == crc;
}

// Reads up to count bytes, as many as the file still holds; false on a failed read.
bool ReadUpTo(int handle, char* buffer, int count, int& got) {
  got = 0;
  while (got < count) {
    int more = 0;
    if (DosRead(handle, buffer + got, count - got, more) != kDosOk) return false;
    if (more == 0) break;
    got += more;
  }
  return true;
}

// True when the bytes of the joined file at handle are the parts' first bytes, in order: the
// output of a copy of the parts that was stopped (or that ran to its end).
bool SameBytesAsParts(int joined, int16_t count) {
  char mine[kCompareBlock];
  char theirs[kCompareBlock];
  for (int n = 0; n < count; ++n) {
    int part = kNoHandle;
    if (DosOpenRead(PartFileName(RunFileParts(), n).CStr(), part) != kDosOk) return false;
    bool same = true;
    bool joinedEnded = false;
    for (;;) {
      int got = 0;
      if (!ReadUpTo(part, theirs, kCompareBlock, got)) {
        same = false;
        break;
      }
      if (got == 0) break;
      int have = 0;
      if (!ReadUpTo(joined, mine, got, have)) {
        same = false;
        break;
      }
      if (have < got) joinedEnded = true;
      for (int i = 0; i < have && same; ++i) same = mine[i] == theirs[i];
      if (!same || joinedEnded) break;
    }
    DosClose(part);
    if (!same) return false;
    if (joinedEnded) return true;
  }
  int rest = 0;
  return ReadUpTo(joined, mine, 1, rest) && rest == 0;
}

// True when the file under the joined name is no longer than the announced size and holds the
// first bytes of the parts.
bool JoinedFileStartsTheParts(int32_t size, int16_t count) {
  const int64_t length = OrdinaryFileSize(AnnouncedFilePath());
  if (length < 0 || length > size) return false;
  int joined = kNoHandle;
  if (DosOpenRead(AnnouncedFilePath().CStr(), joined) != kDosOk) return false;
  DosBeginOneMoment();  // the NSV directory is checked once for all the parts
  const bool same = SameBytesAsParts(joined, count);
  DosEndOneMoment();
  DosClose(joined);
  return same;
}

// A header with checks: every part here whose size or CRC is not its check's.
void FindFailingParts(HeaderPlan& plan) {
  DosBeginOneMoment();  // the NSV directory is checked once for all the parts
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (!plan.Parts.Here[n]) continue;
    const Joined part = PartFileName(RunFileParts(), n);
    const int64_t expected = ExpectedPartSize(n, plan.Parts.Count, RunState.FileSize);
    // A part of another size fails, a longer one once a byte past its size is read (a junk file
    // can be large). One that cannot be read fails only when it is no ordinary file of its size.
    uint32_t crc = 0;
    int64_t length = 0;
    const int read = FileCrc32UpTo(part, expected, crc, length);
    if (read == kDosOk ? length == expected && crc == plan.Sums.Part[n]
                       : OrdinaryFileSize(part) == expected) {
      continue;
    }
    plan.Fails[n] = true;
    ++plan.Failing;
  }
  DosEndOneMoment();
}

// A header with checks: every part missing here, or failing, of which a copy set aside earlier
// matches the check.
void FindPartsToTakeBack(HeaderPlan& plan) {
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (plan.Parts.Here[n] && !plan.Fails[n]) continue;
    Joined copy;
    if (!FindMatchingSetAsideCopy(n, ExpectedPartSize(n, plan.Parts.Count, RunState.FileSize),
                                  plan.Sums.Part[n], copy)) {
      continue;
    }
    plan.TakeBack[n] = true;
    ++plan.TakingBack;
  }
}

int64_t InWholeClusters(int64_t bytes, int64_t cluster) {
  return (bytes + cluster - 1) / cluster * cluster;
}

// The room the join takes, in whole clusters: the joined file, the note of the join in the
// lock file and, for a header with checks, the memory of joins written anew beside the old one;
// and the room free. True when it fits (and when the room cannot be told: the copy then says
// what went wrong).
bool JoinedFileFits(HeaderPlan& plan) {
  DosDiskSpace space;
  if (DosDiskFree(RunState.NsvDir.CStr(), space) != kDosOk) return true;
  const int64_t cluster = space.ClusterBytes > 0 ? space.ClusterBytes : 1;
  const int64_t memory = plan.Checks == ChecksFound::kValid ? JoinedMemoryLengthWithOneMore() : 0;
  plan.NeededBytes =
      InWholeClusters(RunState.FileSize, cluster) + cluster + InWholeClusters(memory, cluster);
  plan.FreeBytes = space.FreeBytes;
  return plan.FreeBytes >= plan.NeededBytes;
}

// The header's file is the join that a killed run noted: kFinishJoin when the file it made is
// whole; PartMade when what lies under the name is only its start.
bool PlanInterruptedJoin(HeaderPlan& plan, ScanReach& reach) {
  const JoinNote& note = reach.Interrupted;
  if (!note.Noted || !(note.File == plan.File)) return false;
  reach.InterruptedMet = true;
  plan.Interrupted = true;
  if (OrdinaryFileSize(AnnouncedFilePath()) < 0) return false;
  if (note.Size == RunState.FileSize && JoinedFileIs(note.Size, note.HasCrc, note.Crc)) {
    plan.Action = ScanAction::kFinishJoin;
    return true;
  }
  plan.PartMade = JoinedFileStartsTheParts(RunState.FileSize, plan.PartCount);
  return false;
}

// A header with checks whose join NsvDir remembers: a second copy of that transfer.
bool FindRemembered(HeaderPlan& plan) {
  if (plan.Checks != ChecksFound::kValid) return false;
  plan.IsRemembered = FindRememberedJoin(JoinKeyOf(plan), plan.Remembered);
  return plan.IsRemembered;
}

// A second delivery of a transfer with an identity is known for one by its header alone: it
// goes at once with those of its parts that are here, whatever else lies under their names.
bool SecondDeliveryOfIdentifiedTransfer(HeaderPlan& plan) {
  if (!FindRemembered(plan) || plan.Sums.Identity.Empty()) return false;
  plan.Action = ScanAction::kSecondCopy;
  return true;
}

// The fields of the header as the checks left them in RunState.
void TakeFields(HeaderPlan& plan) {
  plan.File = RunState.NamePart + RunState.ExtPart;
  plan.Size = RunState.FileSize;
}

// A rejoin header of size 0, a file of no parts: the empty file is made, unless its name is
// taken. Its checks may only be those of the empty file.
void PlanEmptyFile(HeaderPlan& plan, ScanReach& reach) {
  constexpr uint32_t kEmptyFileCrc = 0;
  if (plan.Checks == ChecksFound::kValid && plan.Sums.File != kEmptyFileCrc) {
    plan.Action = ScanAction::kLeftAlone;
    plan.Why = "its check lines are damaged";
    return;
  }
  if (PlanInterruptedJoin(plan, reach)) return;
  if (FindRemembered(plan)) {
    plan.Action = ScanAction::kSecondCopy;
    return;
  }
  plan.Action = JoinedNameInTheWay() ? ScanAction::kNameInTheWay : ScanAction::kMakeEmpty;
}

// A rejoin header of a file of parts, its checks read: the parts here and the judgement of them.
void PlanJoinOfParts(HeaderPlan& plan, ScanReach& reach) {
  FindRejoinParts(plan.Parts);
  if (PlanInterruptedJoin(plan, reach)) return;
  const bool checked = plan.Checks == ChecksFound::kValid;
  if (checked) FindFailingParts(plan);
  plan.Join = JoinStateOf(plan.Parts, checked);
  if (!plan.PartMade && SecondDeliveryOfIdentifiedTransfer(plan)) return;
  const bool remembered = FindRemembered(plan);
  // A killed run was removing a second copy: what is left of it goes, parts missing or not.
  const bool removalLeft =
      remembered && plan.Interrupted && !plan.PartMade &&
      (plan.Join == JoinState::kPartsMissing || plan.Join == JoinState::kJoinable);
  if (checked) FindPartsToTakeBack(plan);
  if (plan.Failing > 0 || plan.TakingBack > 0) {
    plan.Action = ScanAction::kSetAside;
  } else if (remembered && (plan.Join == JoinState::kJoinable || removalLeft)) {
    plan.Action = ScanAction::kSecondCopy;
  } else if (remembered && plan.Join != JoinState::kJoinable) {
    plan.Action = ScanAction::kJoinWaits;
  } else if (!plan.PartMade && JoinedNameInTheWay()) {
    plan.Action = ScanAction::kNameInTheWay;
  } else if (plan.Join != JoinState::kJoinable) {
    plan.Action = ScanAction::kJoinWaits;
  } else {
    plan.Action = JoinedFileFits(plan) ? ScanAction::kJoin : ScanAction::kNoRoom;
  }
}

void PlanRejoin(HeaderPlan& plan, ScanReach& reach) {
  plan.Replaced = FindStagedRecord(plan.Header, plan.Record);
  // A size line of 0 announces an empty file; a header cut off before its size line, which
  // reads as 0 too, announces nothing and is left alone.
  const bool sizeLineThere = PeekChar(RunState.InFile) >= 0;
  CheckIo();
  const bool sizeIsNumber = ReadRejoinSize();
  if (const char* fault = RejoinHeaderFault(plan.Header, sizeLineThere, sizeIsNumber)) {
    plan.Action = ScanAction::kLeftAlone;
    plan.Why = fault;
    return;
  }
  TakeFields(plan);
  const bool empty = RunState.FileSize == 0;
  if (!empty && !RejoinSizeJoinable(RunState.FileSize)) {
    plan.Action = ScanAction::kNotJoinable;
    return;
  }
  plan.PartCount = PartCountFor(RunState.FileSize);
  plan.Checks = ReadHeaderChecks(plan.PartCount, plan.Sums);
  if (plan.Checks == ChecksFound::kDamaged) {
    plan.Action = ScanAction::kLeftAlone;
    plan.Why = "its check lines are damaged";
    return;
  }
  if (empty) {
    PlanEmptyFile(plan, reach);
  } else {
    PlanJoinOfParts(plan, reach);
  }
}

void PlanStaged(HeaderPlan& plan, ScanReach& reach) {
  // A number line that is no number leaves the header alone; the fields after it are not read.
  const char* badLine = ReadStagedFields();
  plan.NameLine = RunState.FileName;
  plan.Why = OwnStagedHeaderFault(plan.Header, badLine, plan.Record, plan.Replaced);
  if (!plan.Why.Empty()) {
    plan.Action = ScanAction::kLeftAlone;
    return;
  }
  TakeFields(plan);
  RunState.PartCount = PartCountFor(RunState.FileSize);
  plan.PartCount = RunState.PartCount;
  plan.NextPart = RunState.NextPart;
  plan.Node = RunState.StagedNode;
  plan.Month = RunState.StagedMonth;
  plan.Day = RunState.StagedDay;
  plan.Due = StagedStepDue();
  plan.PartsLeft = StagedPartsLeft();
  plan.NextPartFile.Clear();
  if (plan.PartsLeft) plan.NextPartFile = PartFileName(RunFileParts(), RunState.NextPart);
  if (reach.StagedSeen) {
    // A run that has taken a staged step ends its scan at the next staged header of this node's.
    plan.Action = ScanAction::kStagedWaits;
    if (!reach.Ended) reach.EndHeader = plan.Header;
    reach.Ended = true;
  } else {
    plan.Action = ScanAction::kStagedStep;
    reach.StagedSeen = true;
    reach.StagedFile = RunState.FileName;
  }
}

}  // namespace

JoinKey JoinKeyOf(const HeaderPlan& plan) {
  JoinKey key;
  key.NameLine = plan.NameLine;
  key.Size = plan.Size;
  key.Crc = plan.Sums.File;
  key.Identity = plan.Sums.Identity;
  return key;
}

void StartScan(ScanReach& reach) {
  reach = ScanReach();
  ReadJoinNote(reach.Interrupted);
}

void PlanHeader(const Text<8>& headerName, ScanReach& reach, HeaderPlan& plan) {
  StartPlan(headerName, reach, plan);
  RunState.NamePart = headerName;
  RunState.ExtPart = kHeaderExtension;
  plan.Kind = ReadHeaderKind(NsvHeaderPath(RunState.NsvDir, RunState.NamePart));
  plan.NameLine = RunState.FileName;
  if (plan.Kind == HeaderKind::kRejoin) {
    PlanRejoin(plan, reach);
  } else {
    PlanStaged(plan, reach);
  }
  CloseHeader();
}
