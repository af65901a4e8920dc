// The staged send mode (-p): records a one-part-a-day transfer in a staged header in this
// system's own NsvDir and has the file cut into part files. Nothing is sent here; the receive
// runs of the following days move the transfer on (SendNextPart).
//
// Exit statuses: 1 after a successful set-up (the program's convention for this mode), 2 when
// the file could not be cut into all its parts; the refusals of the send checks end with 1
// before anything is written.
#include "send/staged_setup.h"

#include "core/console.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/answer_file.h"
#include "files/staged_header.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/run_command.h"
#include "send/send_checks.h"

namespace {

// Status of a set-up whose split left parts missing: distinct from the success status 1.
constexpr int kSplitFailedStatus = 2;

void CreateStagedHeader() {
  Say("Creating Special Transfer .HDR File...");
  WriteStagedHeader(NsvHeaderPath(), RunState.NamePart + RunState.ExtPart, RunState.FileSize, 0,
                    RunState.Node, RunState.TodayMonth, RunState.TodayDay);
  SayLine("Done.");
}

// Removes what a failed split leaves, so that no receive run takes up a transfer whose parts
// are not all there, and ends the run.
[[noreturn]] void AbandonSetUp() {
  DosDelete(NsvHeaderPath().CStr());
  RemovePartFiles();
  SayLine("FAILED.");
  SayLine("The file could not be cut into all its parts: no transfer has been set up.");
  DosExit(kSplitFailedStatus);
}

void SplitIntoParts() {
  Say("Splitting File(30k Segments)...");
  WriteSplitAnswers(RunState.DirPart + RunState.NamePart + RunState.ExtPart);
  RunCommand(kSplitTail);
  if (!CommandSucceeded() || !PartFilesComplete()) AbandonSetUp();
  SayLine("Done.");
}

}  // namespace

void StagedSetup() {
  ReadConfiguration();
  SetPathParts(RunState.FileName);
  RefuseUnsendableFile();
  CreateStagedHeader();
  SplitIntoParts();
  Say("Special Transfer Starts after the next Net Connect on Net #");
  SayNumber(RunState.NetNum);
  SayLineEnd();
  SayLine(" *  Normal Program Termination.");
  DosExit(1);
}
