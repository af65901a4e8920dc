// The staged branch of the receive scan: a staged header that passes its checks, and that this
// node set up (its record beside the file matches it), gets the daily step of its transfer. Any
// other staged header is reported and left alone (scan_plan.cpp decides which is which).
#include "receive/staged_handover.h"

#include "core/log.h"
#include "core/transfer_names.h"
#include "receive/scan_lines.h"
#include "send/next_part.h"

bool CarryOutStagedPlan(const HeaderPlan& plan) {
  if (plan.Action == ScanAction::kStagedWaits) {
    LogWaiting(plan.Header + kHeaderExtension, "this run took the step of another staged transfer");
    return true;
  }
  SayStagedHeaderFound();
  if (plan.Action == ScanAction::kStagedStep) return SendNextPart();
  if (plan.Replaced) {
    SayStagedHeaderReplaced(plan.Record, plan.Header);
  } else {
    SayHeaderLeftAlone("Staged header ", plan.Header, plan.Why.CStr());
  }
  return true;
}
