// The staged branch of the receive scan: a staged header that passes its checks, and that this
// node set up (its record beside the file matches it), gets the daily step of its transfer. Any
// other staged header is reported and left alone, and does not count as the run's staged header.
#include "receive/staged_handover.h"

#include "core/console.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "files/header_reader.h"
#include "files/received_names.h"
#include "receive/receive_scan.h"
#include "send/next_part.h"

namespace {

void SayStagedHeaderFound() {
  SayLine("Special 30k Segment Tranfer Active!");
}

// Reads the fields of the staged header headerName.HDR and judges them: true when it is one of
// this node's own transfers. Any other is reported, the found line first unless it has been
// said already.
bool ReadOwnStagedHeader(const Text<8>& headerName, bool foundSaid) {
  // A number line that is no number leaves the header alone; the fields after it are not read.
  const char* badLine = ReadStagedFields();
  StagedRecord record;
  bool replaced = false;
  const Joined fault = OwnStagedHeaderFault(headerName, badLine, record, replaced);
  if (fault.Empty()) return true;
  if (!foundSaid) SayStagedHeaderFound();
  if (replaced) {
    SayStagedHeaderReplaced(record, headerName);
  } else {
    SayHeaderLeftAlone("Staged header ", headerName, fault.CStr());
  }
  return false;
}

}  // namespace

bool HandOverStagedHeader(const Text<8>& headerName) {
  SayStagedHeaderFound();
  if (!ReadOwnStagedHeader(headerName, true)) return false;
  RunState.PartCount = PartCountFor(RunState.FileSize);
  // The header is read; the step rewrites or deletes it, which Windows refuses or defers for a
  // file still open.
  CloseHeader();
  SendNextPart();
  return true;
}

bool OwnStagedHeaderWaits(const Text<8>& headerName) {
  return ReadOwnStagedHeader(headerName, false);
}
