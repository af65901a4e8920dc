// The daily step of a staged transfer. The staged header in NsvDir is the transfer's whole
// state; every step is ordered so that a run stopped at any point leaves that state true:
//
//   part n:     send the part; rewrite the header (temporary file, then rename) with n + 1 and
//               today; only then delete the part.
//   final step: delete any part a stopped run left behind; write the rejoin header, with the
//               checks that the record kept since the set-up, and send it; only when the
//               relay tool took it, delete the local rejoin header, then the staged header,
//               then the transfer's record.
//
// A stop before the header records a step repeats that step at the next due run (the
// destination simply replaces a part that arrives twice); a stop after it takes the next one.
// A part missing or refused by the relay tool keeps the header as it is, so the same part is
// tried again at the next run, the same day included.
#include "send/next_part.h"

#include "core/console.h"
#include "core/directory_search.h"
#include "core/io_check.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/rejoin_header.h"
#include "files/sent_record.h"
#include "files/staged_header.h"
#include "files/staged_record.h"
#include "files/whole_file.h"
#include "platform/dos.h"
#include "relay/run_command.h"
#include "send/send_checks.h"

namespace {

// Why the relay tool refused the latest command: its own first line on standard error, or how
// the interpreter ended.
Joined RefusalReason() {
  if (!CommandErrors.Empty()) return CommandErrors;
  return "the relay tool ended with exit status " + DecimalText(CommandExitStatus);
}

// The record beside the file keeps the first day the relay tool refused a step and the latest
// reason, for parlowen-status; a step that goes out clears it. The record is rewritten only when
// that changes; a record that cannot be read or written keeps the step's outcome as it is.
void KeepStepFailure(bool failing, const Joined& why) {
  StagedRecord record;
  if (!FindStagedRecord(RunState.NamePart, record) || !StagedRecordMatches(record)) return;
  StepFailure& failure = record.Failure;
  if (!failing && !failure.Failing) return;
  if (failing && failure.Failing && failure.Why == why) return;
  if (failing && !failure.Failing) {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    DosGetDate(year, month, day);
    failure = StepFailure{true, year, month, day, why};
  } else {
    failure.Failing = failing;
    failure.Why = why;
  }
  WriteStagedRecord(StagedRecordPath(RunFileParts()), record);
}

// A step the relay tool refused: the console's lines, the log's with its reason, the record's.
void SayRefused(const Joined& file, const char* what) {
  SayLine("The relay tool did not take " + file + ": " + what);
  SayHowTheInterpreterEnded();
  const Joined why = RefusalReason();
  LogWaiting(RunState.FileName, "the relay tool did not take " + file + ": " + why);
  KeepStepFailure(true, why);
}

// Runs a command; an interpreter that cannot be started ends the run, the header as it stands.
void RunOrStop(const Joined& tail) {
  RunCommand(tail);
  if (RunState.DosStatus > 0) FatalInterpreterNotStarted();
}

// The interpreter did not start for a part's send: the screen of a step whose deletion of the
// part could not start, "Sending" and its two dots, then the fatal stop. The header keeps its
// index, so the same part goes at the next run.
[[noreturn]] void StopPartWithoutInterpreter() {
  Say("..");
  FatalInterpreterNotStarted();
}

Joined SendTail(const Joined& file) {
  return RelaySendTail(RunState.Node, file);
}

bool PartFilePresent(const Joined& partFile) {
  DosSearchRec entry;
  return FindEntry(partFile, kAttrArchive, entry);
}

bool SendPart(int16_t n) {
  Joined partFile = PartFileName(RunFileParts(), n);
  if (!PartFilePresent(partFile)) {
    SayLine("Part file " + partFile + " not found: the part will be tried again at the next run.");
    LogWaiting(RunState.FileName, "part file " + partFile + " not found");
    return true;
  }
  Say("Sending");
  RunCommandKeepingErrors(SendTail(partFile));
  if (RunState.DosStatus > 0) StopPartWithoutInterpreter();
  if (!CommandSucceeded()) {
    SayLineEnd();
    SayRefused(partFile, "the part will be tried again at the next run.");
    return false;
  }
  KeepStepFailure(false, Joined());
  Say(".");
  WriteStagedHeader(NsvHeaderPath(RunState.NsvDir, RunState.NamePart), RunState.FileName,
                    RunState.FileSize, static_cast<int16_t>(n + 1), RunState.Node,
                    RunState.TodayMonth, RunState.TodayDay);
  Say(".");
  RunOrStop("/c Del " + partFile + "+>NUL");
  // DOS ends the name at the '+'; an interpreter that takes '+' for a name character (Wine's
  // cmd.exe) looks for "NAME.003+" and deletes nothing. The part goes either way.
  if (PartFilePresent(partFile)) DosDelete(partFile.CStr());
  Say(".");
  LogPartSent(RunState.FileName, n + 1, RunState.PartCount, RunState.Node);
  return true;
}

// The checks the rejoin header carries: the record's, or none for a record of the five lines
// alone (set up by an earlier version).
const TransferChecks* HeaderChecks(const StagedRecord& record) {
  return record.HasChecks ? &record.Checks : nullptr;
}

// The rejoin header is written as NAME.HDR in the current directory and deleted once sent: a
// file of that name there that is not this step's own rejoin header (one of its length, checks
// included, left by a stopped run) would be lost. When the current directory is NsvDir, that
// name is the staged header itself, which the step deletes anyway.
bool LocalHeaderInTheWay(const Joined& rejoinHeader, const TransferChecks* checks) {
  if (DosSameDirectory(".", RunState.NsvDir.CStr())) return false;
  DosSearchRec entry;
  return FindEntry(rejoinHeader, kAttrArchive, entry) &&
         entry.FullSize != RejoinHeaderLength(RunState.FileName, RunState.FileSize, checks);
}

bool SendRejoinHeader() {
  const Joined rejoinHeader = RejoinHeaderPath(RunState.NamePart);
  const Joined stagedHeader = NsvHeaderPath(RunState.NsvDir, RunState.NamePart);
  // The receive scan has just found the record beside the file and matching the staged header;
  // it is read again here for the checks it keeps.
  StagedRecord record;
  if (!FindStagedRecord(RunState.NamePart, record) || !StagedRecordMatches(record)) {
    SayLine("The record " + StagedRecordPath(RunFileParts()) +
            " could not be read: the last step will be tried again at the next run.");
    LogWaiting(RunState.FileName, "its record could not be read");
    return true;
  }
  const TransferChecks* checks = HeaderChecks(record);
  if (LocalHeaderInTheWay(rejoinHeader, checks)) {
    SayLine(rejoinHeader +
            " of the current directory is in the way of the rejoin header; move or delete it: "
            "the last step will be taken again at the next run.");
    LogWaiting(RunState.FileName, rejoinHeader + " of the current directory is in the way");
    return true;
  }
  // Every part has been sent by now; a run stopped between a header's rewrite and its part's
  // deletion left that part behind. They go first, while the staged header still stands, so
  // that a stop during this clean-up repeats it at the next run.
  RemovePartFiles();
  // Written under its temporary name and renamed into place: a step stopped while writing it
  // leaves no short header under the name, which every later step would take for a file of the
  // operator's in the way.
  WriteRejoinHeader(TemporaryPathFor(rejoinHeader), RunState.FileName, RunState.FileSize, checks);
  IoResult = PutTemporaryInPlace(rejoinHeader);
  CheckIo();
  RunCommandKeepingErrors(SendTail(rejoinHeader));
  if (RunState.DosStatus > 0) FatalInterpreterNotStarted();
  if (!CommandSucceeded()) {
    SayRefused(rejoinHeader, "the last step will be tried again at the next run.");
    return false;
  }
  // The local rejoin header goes first, while the staged header still stands: a stop after it
  // takes the last step again, which writes it anew; a stop later leaves nothing in the current
  // directory that a new send of the file would find in its way.
  RunOrStop("/c Del " + rejoinHeader + ">NUL");
  RunOrStop("/c Del " + stagedHeader + ">NUL");
  // Only the header's absence says the transfer has ended: cmd.exe's del ends with status 0 also
  // when it deleted nothing (a read-only header).
  SearchFirst(stagedHeader, kAttrArchive);
  bool transferEnded = RunState.DosStatus != 0;
  // The record goes only after the staged header: a stop in between leaves a record whose header
  // is gone, which parlowen-status names and a new set-up replaces.
  if (transferEnded) DosDelete(StagedRecordPath(RunFileParts()).CStr());
  if (transferEnded) LogTransferFinished(RunState.FileName, RunState.PartCount, RunState.Node);
  if (transferEnded && checks != nullptr && !checks->Identity.Empty()) {
    RecordSentNow(*checks, RunState.Node, RunState.FullPath, SentState::kSent);
  }
  if (!transferEnded) {
    SayLine("The staged header " + stagedHeader +
            " could not be deleted: the last step will be taken again at the next run.");
    LogWaiting(RunState.FileName, "the staged header could not be deleted");
  }
  return true;
}

}  // namespace

bool SendNextPart() {
  if (!StagedStepDue()) LogWaiting(RunState.FileName, "its next step is due on a later day");
  if (!StagedStepDue()) return true;
  SayLine("Sending Next 30k Segment to Node:-> " + RunState.StagedNode);
  RunState.Node = RunState.StagedNode;
  return StagedPartsLeft() ? SendPart(RunState.NextPart) : SendRejoinHeader();
}
