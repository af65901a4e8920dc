// The staged send mode (-p): records a one-part-a-day transfer in a staged header in this
// system's own NsvDir and has the file cut into part files. Nothing is sent here; the receive
// runs of the following days move the transfer on (SendNextPart).
//
// A set-up stopped at any moment leaves either no staged transfer or a whole one, because the
// staged header is the last thing put in place: it is written as a temporary file first, the
// file is cut and every part checked, the record NAME.STG is written beside the file, and only
// then is the finished header renamed into place.
//
// The file is read once before anything is written, for the checks of the whole file and of each
// part; every part that Split made must give its check, and the record keeps the checks after its
// five lines, for the rejoin header that the last step writes. Before that rename no receive run
// sees a transfer; after it, the parts and the record are all there.
//
// The answer file Send.HDR is deleted once the split is done; an operator's Send.HDR already in
// the current directory stops the set-up before anything is written (RefusePartFilesInTheWay).
// The parts and the temporary header of a set-up that was stopped (killed during the split) are
// known by their bytes and cleared first (stopped_leftovers.h), so that the set-up run again goes
// through.
//
// Exit statuses: 1 after a successful set-up (the program's convention for this mode), 2 when
// the file could not be cut into all its parts; the refusals of the send checks end with 1
// before anything is written; a record or header that cannot be put in place ends with its DOS
// error number, after what the set-up made has been removed.
#include "send/staged_setup.h"

#include <source_location>

#include "core/console.h"
#include "core/io_check.h"
#include "core/log.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/answer_file.h"
#include "files/sent_record.h"
#include "files/staged_header.h"
#include "files/staged_record.h"
#include "files/whole_file.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/run_command.h"
#include "relay/run_lock.h"
#include "send/send_checks.h"
#include "send/stopped_leftovers.h"

namespace {

// Status of a set-up whose split left parts missing: distinct from the success status 1.
constexpr int kSplitFailedStatus = 2;

// The checks of the file, taken before anything is written.
TransferChecks Checks;

void CreateStagedHeader() {
  Say("Creating Special Transfer .HDR File...");
  WriteStagedHeaderTemporary(NsvHeaderPath(RunState.NsvDir, RunState.NamePart),
                             RunState.NamePart + RunState.ExtPart, RunState.FileSize, 0,
                             RunState.Node, RunState.TodayMonth, RunState.TodayDay);
  SayLine("Done.");
}

// Whether this run has written the record NAME.STG beside the file (until then a record there is
// one of a transfer that has ended, which the set-up would have replaced, and it stays).
bool RecordMade = false;

// Removes what the set-up has made: the parts, the answer file (a Send.HDR that was there before
// is refused, so one there now is this run's), once this run has written it the record, and last
// the staged header's temporary file, the mark by which a set-up stopped during this clean-up is
// known for its own by the next (stopped_leftovers.h).
void RemoveWhatWasMade() {
  RemovePartFiles();
  DosDelete(kAnswerFile);
  if (RecordMade) DosDelete(StagedRecordPath(RunFileParts()).CStr());
  DosDelete(TemporaryPathFor(NsvHeaderPath(RunState.NsvDir, RunState.NamePart)).CStr());
}

// After a failed split, so that no receive run takes up a transfer whose parts are not all
// there: removes what was made and ends the run.
[[noreturn]] void AbandonSetUp(const Joined& why, bool splitFailed = false) {
  RemoveWhatWasMade();
  SayLine("FAILED.");
  SayLine(why + ": no transfer has been set up.");
  if (splitFailed) SayHowTheCommandFailed("Split");
  DosExit(kSplitFailedStatus);
}

// The record or the staged header could not be put in place: what was made goes, then the stop
// by the I/O-error rule with the failure's own number.
void StopOnFailure(int failure, std::source_location where = std::source_location::current()) {
  if (failure == kDosOk) return;
  RuntimeError(failure, where);
}

void SplitIntoParts() {
  Say("Splitting File(30k Segments)...");
  WriteSplitAnswers(RunState.DirPart + RunState.NamePart + RunState.ExtPart);
  RunSplit();
  if (!CommandSucceeded() || !PartFilesComplete()) {
    AbandonSetUp("The file could not be cut into all its parts", true);
  }
  const int wrong = PartFileNotMatching(Checks);
  if (wrong >= 0) {
    AbandonSetUp("Part file " + PartFileName(RunFileParts(), wrong) +
                 " that Split made does not hold the file's bytes (its CRC-32 differs)");
  }
  // The answer file has served: deleted directly, so that no command tail is added, and so that
  // nothing is left in the way of a later send's answer file or of a last step's rejoin header
  // (SEND.HDR of a staged SEND.ZIP).
  DosDelete(kAnswerFile);
}

// The record first, then the staged header: once the header is in place, so is everything else.
void PutTransferInPlace() {
  const StagedRecord record{RunState.NamePart + RunState.ExtPart,
                            RunState.FileSize,
                            RunState.Node,
                            RunState.NsvDir,
                            true,
                            Checks,
                            StepFailure{}};
  StopOnFailure(WriteStagedRecord(StagedRecordPath(RunFileParts()), record));
  RecordMade = true;
  StopOnFailure(PutTemporaryInPlace(NsvHeaderPath(RunState.NsvDir, RunState.NamePart)));
  // The transfer is in place: nothing of it may be removed from here on.
  SetRuntimeErrorCleanUp(nullptr);
  RecordSentNow(Checks, RunState.Node, RunState.FullPath, SentState::kQueued);
  SayLine("Done.");
}

}  // namespace

void StagedSetup() {
  ReadConfiguration();
  LockNsvDir();
  SetPathParts(RunState.FileName);
  RefuseUnsendableFile();
  ClearWhatAStoppedSetUpLeft();
  RefuseWhatAStagedTransferWouldReplace();
  RefuseWhatDoesNotFit(true);
  TakeTransferChecks(Checks);
  // A stop by the I/O-error rule removes what was made, as a failed split does.
  SetRuntimeErrorCleanUp(RemoveWhatWasMade);
  CreateStagedHeader();
  SplitIntoParts();
  PutTransferInPlace();
  LogSetUp(RunState.FileName, PartCountFor(RunState.FileSize), RunState.Node);
  Say("Special Transfer Starts after the next Net Connect on Net #");
  SayNumber(RunState.NetNum);
  SayLineEnd();
  SayLine(" *  Normal Program Termination.");
  DosExit(1);
}
