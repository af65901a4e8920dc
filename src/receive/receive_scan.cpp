// The receive mode: looks for headers in the relay tool's non-source-verified files directory
// and handles each by its first line, a rejoin header by joining the file it announces, the
// first staged header of this node's own by the daily step of its transfer. A second staged
// header of this node's ends the scan; staged headers that this node did not set up are reported
// and left alone.
#include "receive/receive_scan.h"

#include "core/console.h"
#include "core/directory_search.h"
#include "core/log.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_reader.h"
#include "files/received_names.h"
#include "receive/rejoin.h"
#include "receive/staged_handover.h"
#include "relay/relay_config.h"
#include "relay/run_lock.h"

namespace {

void ReadConfigAndShowNsvDir() {
  ReadConfiguration();
  SayLine("Non-Source Verified Files Dir.:-> " + RunState.NsvDir);
}

}  // namespace

void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason) {
  SayLine(Joined(kind) + headerName + kHeaderExtension + " left alone: " + reason + ".");
  LogLeftAlone(headerName + kHeaderExtension, reason);
}

void SayStagedHeaderReplaced(const StagedRecord& record, const Text<8>& headerName) {
  SayLine("Staged transfer of " + record.NameLine + " stopped: its header " + headerName +
          kHeaderExtension + " was replaced by an arrival; its parts are kept.");
  LogOutcome("stopped " + record.NameLine + ": its staged header was replaced by an arrival");
}

void ReceiveScan() {
  ReadConfigAndShowNsvDir();
  LockNsvDir();
  Say("Checking For Recieved File(s)...");
  SearchFirst(RunState.NsvDir + "*" + kHeaderExtension, kAttrArchive);
  if (RunState.DosStatus != 0) {
    SayLine("NOT FOUND.");
    return;
  }
  SayLine("FOUND.");

  bool stagedSeen = false;
  bool scanDone = false;
  while (!scanDone) {
    // The branches search for files in records of their own; Found stays the scan's hit.
    Text<8> headerName = FoundBaseName();
    RunState.NamePart = headerName;
    RunState.ExtPart = kHeaderExtension;
    HeaderKind kind = ReadHeaderKind(NsvHeaderPath());
    if (kind == HeaderKind::kRejoin) {
      // A rejoin header that took the place of a staged header of this node's is joined as any
      // arrival; the staged transfer it ended is reported.
      StagedRecord record;
      if (FindStagedRecord(headerName, record)) SayStagedHeaderReplaced(record, headerName);
      RejoinAnnouncedFile(headerName);
    } else if (stagedSeen) {
      scanDone = OwnStagedHeaderWaits(headerName);
      if (scanDone)
        LogWaiting(headerName + kHeaderExtension,
                   "this run took the step of another staged transfer");
    } else if (HandOverStagedHeader(headerName)) {
      stagedSeen = true;
    }
    CloseHeader();
    if (scanDone) break;
    SearchNext();
    if (RunState.DosStatus != 0) scanDone = true;
  }
}
