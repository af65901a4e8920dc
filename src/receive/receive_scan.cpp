// The receive mode: looks for headers in the relay tool's non-source-verified files directory
// and handles each by its first line, a rejoin header by joining the file it announces, the
// first staged header by the daily step of its transfer. A second staged header ends the scan.
#include "files/transfer_files.h"
#include "front/console.h"
#include "front/modes.h"
#include "front/run_state.h"
#include "front/shared_rules.h"
#include "receive/receive_steps.h"
#include "relay/relay_config.h"

namespace {

void ReadConfigAndShowNsvDir() {
  Say("Reading Recvzip Config...");
  ReadRelayConfig();
  SayLine("Done.");
  SayLine("Non-Source Verified Files Dir.:-> " + RunState.NsvDir);
}

// The base name of the header the latest search found. The found name is a bare 8.3 name, so
// it is split as it stands, whatever the current directory.
Text<8> FoundHeaderName() {
  Text<67> dirPart;
  Text<8> namePart;
  Text<4> extPart;
  SplitPath(Joined(RunState.Found.Name), dirPart, namePart, extPart);
  return namePart;
}

}  // namespace

void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason) {
  SayLine(Joined(kind) + headerName + ".HDR left alone: " + reason + ".");
}

void ReceiveScan() {
  ReadConfigAndShowNsvDir();
  Say("Checking For Recieved File(s)...");
  SearchFirst(RunState.NsvDir + "*.HDR", kAttrArchive);
  if (RunState.DosStatus != 0) {
    SayLine("NOT FOUND.");
    return;
  }
  SayLine("FOUND.");

  bool stagedSeen = false;
  bool scanDone = false;
  while (!scanDone) {
    // The branches search for files of their own; the scan goes on from its own hit.
    DosSearchRec scanHit = RunState.Found;
    Text<8> headerName = FoundHeaderName();
    RunState.NamePart = headerName;
    RunState.ExtPart = ".HDR";
    HeaderKind kind = ReadHeaderKind(RunState.NsvDir + RunState.NamePart + ".HDR");
    if (kind == HeaderKind::Rejoin) {
      RejoinAnnouncedFile(headerName);
    } else if (stagedSeen) {
      scanDone = true;
    } else if (HandOverStagedHeader(headerName)) {
      stagedSeen = true;
    }
    CloseHeader();
    if (scanDone) break;
    RunState.Found = scanHit;
    SearchNext();
    if (RunState.DosStatus != 0) scanDone = true;
  }
}
