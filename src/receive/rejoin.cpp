// The rejoin branch of the receive scan. The parts of a file arrive one by one, in any order,
// and a header can arrive before them; so the file is joined only when every part is in NsvDir
// with its size, and the parts and the header are deleted only when the joined file has the
// announced size. Until then nothing is touched, and a later run tries again.
//
// What arrives may be forged, or clash with what is there: a header is joined only when it is
// named after the file it announces, a file of that name already in NsvDir is never written
// over (nor joined into a directory of that name), and a join that fails deletes only what its
// own copy made. The plan of the header (scan_plan.cpp) decides which; this file says it and
// joins.
#include "receive/rejoin.h"

#include <cstdint>

#include "core/console.h"
#include "core/directory_search.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/received_names.h"
#include "receive/scan_lines.h"
#include "relay/run_command.h"

namespace {

Joined AnnouncedName() {
  return RunState.NamePart + RunState.ExtPart;
}

Joined Decimal(int32_t value) {
  return NumberToText(value, 11);
}

// The joined file's path parts name it in NsvDir.
Joined PartInNsvDir(int n) {
  return PartFileName(RunFileParts(), n);
}

void SayNotJoinable() {
  SayLine(AnnouncedName() + " cannot be joined: a size of " + Decimal(RunState.FileSize) +
          " bytes is not 1 to " + Decimal(kMostParts) + " parts.");
  LogLeftAlone(RunState.NamePart + kHeaderExtension,
               "a size of " + Decimal(RunState.FileSize) + " bytes is not 1 to 100 parts");
}

// Why the file waits, its parts judged as the plan's Join.
void SayWhyTheJoinWaits(const HeaderPlan& plan) {
  const RejoinParts& parts = plan.Parts;
  switch (plan.Join) {
    case JoinState::kPartsMissing:
      SayLine("Waiting for parts of " + AnnouncedName() + ": " + Decimal(parts.Present) + " of " +
              Decimal(parts.Count) + " here.");
      LogWaiting(AnnouncedName(),
                 Decimal(parts.Present) + " of " + Decimal(parts.Count) + " parts here");
      break;
    case JoinState::kWrongPartSize:
      SayLine("Part " + RunState.NamePart + PartExtension(parts.WrongPart) + " has " +
              DecimalText(parts.WrongSize) + " bytes, not " +
              Decimal(ExpectedPartSize(parts.WrongPart, parts.Count, RunState.FileSize)) + ": " +
              AnnouncedName() + " is not joined.");
      LogWaiting(AnnouncedName(), "part " + RunState.NamePart + PartExtension(parts.WrongPart) +
                                      " has " + DecimalText(parts.WrongSize) + " bytes");
      break;
    case JoinState::kTwinPart:
      SayLine("Part " + parts.Twin + " has a twin in another letter case: " + AnnouncedName() +
              " is not joined.");
      LogWaiting(AnnouncedName(), "part " + parts.Twin + " has a twin in another letter case");
      break;
    case JoinState::kStrayFiles:
      SayLine("Found " + Decimal(parts.Matching) + " files " + RunState.NamePart + kPartPattern +
              " for " + Decimal(parts.Count) + " parts: " + AnnouncedName() + " is not joined.");
      LogWaiting(AnnouncedName(),
                 Decimal(parts.Matching) + " part files for " + Decimal(parts.Count) + " parts");
      break;
    case JoinState::kJoinable:
      break;
  }
}

// The file is whole, but a part or the header that del could not remove (a read-only file) would
// stop the next file of that name from being joined, or have this one joined again: each is
// named, so the operator can remove it.
void NameWhatWasNotDeleted() {
  DosSearchRec part;
  for (bool found =
           FindEntry(RunState.NsvDir + RunState.NamePart + kPartPattern, kAttrArchive, part);
       found; found = FindNextEntry(part)) {
    SayLine(AnnouncedName() + " is joined, but its part " + RunState.NsvDir + part.Name +
            " could not be deleted: delete it by hand.");
  }
  if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, RunState.NamePart)) >= 0) {
    SayLine(AnnouncedName() + " is joined, but its header " +
            NsvHeaderPath(RunState.NsvDir, RunState.NamePart) +
            " could not be deleted: delete it by hand.");
  }
}

Joined JoinedFile() {
  return RunState.NsvDir + RunState.NamePart + RunState.ExtPart;
}

void SayJoinedNameInTheWay() {
  SayLine(AnnouncedName() + " is already in " + RunState.NsvDir +
          ": move it away; the parts wait.");
  LogWaiting(AnnouncedName(), "a file of that name is in the NSV directory");
}

bool PartsAndHeaderStillHere(int count) {
  for (int n = 0; n < count; ++n) {
    if (OrdinaryFileSize(PartInNsvDir(n)) < 0) return false;
  }
  return OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, RunState.NamePart)) >= 0;
}

void JoinAndDeleteParts(int count) {
  const Joined joined = JoinedFile();
  RunCommand("/c copy " + RunState.NsvDir + RunState.NamePart + kPartPattern + "/b " + joined +
             ">NUL");
  const bool copied = CommandSucceeded();
  const int64_t size = OrdinaryFileSize(joined);
  if (copied && size == RunState.FileSize) {
    RunCommand("/c del " + RunState.NsvDir + RunState.NamePart + kPartPattern + ">NUL");
    RunCommand("/c del " + NsvHeaderPath(RunState.NsvDir, RunState.NamePart) + ">NUL");
    LogJoined(AnnouncedName(), size, count);
    NameWhatWasNotDeleted();
    return;
  }
  // The name was free before the copy, and the interpreter's copy leaves its target as it was
  // when it fails: only a copy that succeeded made the file now under the name, and a short one
  // must not look like the whole file. After a failed copy, a file there is not this join's
  // (another run's, say), and it stays.
  if (copied && size >= 0) RunCommand("/c del " + joined + ">NUL");
  if (PartsAndHeaderStillHere(count)) {
    SayLine("Joining " + AnnouncedName() + " failed: its parts and header are kept.");
    LogWaiting(AnnouncedName(), "the join failed; its parts and header are kept");
  } else {
    SayLine("Joining " + AnnouncedName() + " failed: its parts or header went away while it ran.");
    LogOutcome("not joined " + AnnouncedName() + ": its parts or header went away while it ran");
  }
}

}  // namespace

void CarryOutRejoinPlan(const HeaderPlan& plan) {
  // A rejoin header that took the place of a staged header of this node's is treated as any
  // arrival; the staged transfer it ended is reported.
  if (plan.Replaced) SayStagedHeaderReplaced(plan.Record, plan.Header);
  SayLine("File Name is " + ShownSafely(plan.NameLine));
  switch (plan.Action) {
    case ScanAction::kLeftAlone:
      SayHeaderLeftAlone("Header ", plan.Header, plan.Why.CStr());
      break;
    case ScanAction::kNotJoinable:
      SayNotJoinable();
      break;
    case ScanAction::kNameInTheWay:
      SayJoinedNameInTheWay();
      break;
    case ScanAction::kJoinWaits:
      SayWhyTheJoinWaits(plan);
      break;
    case ScanAction::kJoin:
      JoinAndDeleteParts(plan.PartCount);
      break;
    case ScanAction::kStagedStep:
    case ScanAction::kStagedWaits:
      break;
  }
}
