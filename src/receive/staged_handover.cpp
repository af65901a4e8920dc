// The staged branch of the receive scan. A staged header lies in NsvDir, where a header from
// the network can lie too, so only a header that names a bare plain file of the current
// directory after which it is itself named, and a node of letters and digits, gets its step.
#include "files/transfer_files.h"
#include "front/console.h"
#include "front/run_state.h"
#include "front/shared_rules.h"
#include "receive/receive_steps.h"
#include "receive/received_names.h"
#include "send/next_part.h"

namespace {

// Why the staged header's fields, just read, must not be acted on; nullptr when they may. Sets
// the path parts of the named file.
const char* StagedHeaderFault(const Text<8>& headerName) {
  if (const char* fault = NameLineFault(RunState.FileName)) return fault;
  if (!PlainNode(RunState.StagedNode)) return "the node is not 1 to 6 letters and digits";
  SetPathParts(RunState.FileName);
  if (!PathPartsNameTheFile(RunState.FileName)) {
    return "the current directory is too long to name the file";
  }
  if (!(RunState.NamePart == headerName)) return "the header is not named after its file";
  return nullptr;
}

}  // namespace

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
