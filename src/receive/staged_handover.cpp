// The staged branch of the receive scan: a staged header that passes its checks gets the daily
// step of its transfer.
#include "receive/staged_handover.h"

#include "core/console.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "files/header_reader.h"
#include "files/received_names.h"
#include "receive/receive_scan.h"
#include "send/next_part.h"

bool HandOverStagedHeader(const Text<8>& headerName) {
  SayLine("Special 30k Segment Tranfer Active!");
  ReadStagedFields();
  if (const char* fault = StagedHeaderFault(headerName)) {
    SayHeaderLeftAlone("Staged header ", headerName, fault);
    return false;
  }
  RunState.PartCount = PartCountFor(RunState.FileSize);
  SendNextPart();
  return true;
}
