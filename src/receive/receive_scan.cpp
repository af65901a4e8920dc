// The receive mode: looks for headers in the relay tool's non-source-verified files directory
// and handles each by its first line, a rejoin header by joining the file it announces, the
// first staged header of this node's own by the daily step of its transfer. A second staged
// header of this node's ends the scan; staged headers that this node did not set up are reported
// and left alone. What each header gets is its plan (scan_plan.h); the branches carry it out.
#include "receive/receive_scan.h"

#include "core/console.h"
#include "core/directory_search.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"
#include "receive/rejoin.h"
#include "receive/replies_in.h"
#include "receive/scan_plan.h"
#include "receive/staged_handover.h"
#include "relay/relay_config.h"
#include "relay/run_lock.h"

namespace {

void ReadConfigAndShowNsvDir() {
  ReadConfiguration();
  SayLine("Non-Source Verified Files Dir.:-> " + RunState.NsvDir);
}

}  // namespace

void ReceiveScan() {
  ReadConfigAndShowNsvDir();
  LockNsvDir();
  ScanReach reach;
  StartScan(reach);
  Say("Checking For Recieved File(s)...");
  SearchFirst(RunState.NsvDir + "*" + kHeaderExtension, kAttrArchive);
  if (RunState.DosStatus != 0) {
    SayLine("NOT FOUND.");
    SettleInterruptedJoin(reach);
    TakeArrivedReplies();
    return;
  }
  SayLine("FOUND.");

  // A join that failed, or that cannot be made for want of room, and a staged step the relay
  // tool refused, end the run with status 1 once every header has had its turn.
  bool joinsFailed = false;
  bool stepRefused = false;
  HeaderPlan plan;
  for (;;) {
    // The branches search for files in records of their own; Found stays the scan's hit.
    PlanHeader(FoundBaseName(), reach, plan);
    if (plan.Kind == HeaderKind::kRejoin) {
      if (!CarryOutRejoinPlan(plan)) joinsFailed = true;
    } else {
      if (!CarryOutStagedPlan(plan)) stepRefused = true;
    }
    if (reach.Ended) break;
    SearchNext();
    if (RunState.DosStatus != 0) break;
  }
  SettleInterruptedJoin(reach);
  TakeArrivedReplies();
  if (joinsFailed || stepRefused) DosExit(1);
}
