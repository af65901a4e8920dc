// The receive scan's plan. A rejoin header is joined only when it passes its checks, announces a
// joinable size, its file's name is free in NsvDir and every part is there whole. The first
// staged header of this node's own gets the run's daily step; the next one of this node's ends
// the scan, and it and every header after it wait for a later run. Any other staged header is
// left alone and does not count as the run's staged header.
#include "receive/scan_plan.h"

#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"

namespace {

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
}

// The fields of the header as the checks left them in RunState.
void TakeFields(HeaderPlan& plan) {
  plan.File = RunState.NamePart + RunState.ExtPart;
  plan.Size = RunState.FileSize;
}

void PlanRejoin(HeaderPlan& plan) {
  plan.Replaced = FindStagedRecord(plan.Header, plan.Record);
  const bool sizeIsNumber = ReadRejoinSize();
  if (const char* fault = RejoinHeaderFault(plan.Header, sizeIsNumber)) {
    plan.Action = ScanAction::kLeftAlone;
    plan.Why = fault;
    return;
  }
  TakeFields(plan);
  if (!RejoinSizeJoinable(RunState.FileSize)) {
    plan.Action = ScanAction::kNotJoinable;
    return;
  }
  plan.PartCount = PartCountFor(RunState.FileSize);
  FindRejoinParts(plan.Parts);
  plan.Join = JoinStateOf(plan.Parts);
  if (JoinedNameInTheWay()) {
    plan.Action = ScanAction::kNameInTheWay;
  } else {
    plan.Action = plan.Join == JoinState::kJoinable ? ScanAction::kJoin : ScanAction::kJoinWaits;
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

void PlanHeader(const Text<8>& headerName, ScanReach& reach, HeaderPlan& plan) {
  StartPlan(headerName, reach, plan);
  RunState.NamePart = headerName;
  RunState.ExtPart = kHeaderExtension;
  plan.Kind = ReadHeaderKind(NsvHeaderPath(RunState.NsvDir, RunState.NamePart));
  plan.NameLine = RunState.FileName;
  if (plan.Kind == HeaderKind::kRejoin) {
    PlanRejoin(plan);
  } else {
    PlanStaged(plan, reach);
  }
  CloseHeader();
}
