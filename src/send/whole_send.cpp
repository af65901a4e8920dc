// The whole-file send (-s): in one run, the rejoin header, every part of the file and a notice
// mail go to the destination node through the relay tool, and every temporary file is removed.
//
// The file is read once before the header is written, for the checks of the whole file and of
// each part that the header carries after its two lines. The relay tool's exit status is checked
// for the header, each part and the mail, and the parts that Split made are checked (each there,
// with its size and with the bytes its check was taken of) before any is sent. On a failure the run
// stops with a clear line and exit status 1, after removing the part files and the temporary files
// it made; those are deleted directly, not through the interpreter, so the clean-up works when the
// interpreter does not. A stop by the I/O-error rule (a full disk) removes them as well, so that
// nothing of the run is in the way of the next. Only a send that went out whole is reported as
// sent.
//
// The run notes itself (send_note.h) before it hands the header to the relay tool and clears its
// note once the notice has gone: a send stopped anywhere in between leaves the note, and the same
// -s run again sends under the stopped one's identity, so that the destination joins the file
// once and removes the other header (which no run can call back) as a second delivery. What the
// stopped send left in the current directory and beside the file (its rejoin header, parts and
// notice) is known by the note and by its bytes, and cleared before the checks of what is in the
// way (stopped_leftovers.h).
#include "send/whole_send.h"

#include "core/console.h"
#include "core/io_check.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/answer_file.h"
#include "files/notice.h"
#include "files/rejoin_header.h"
#include "files/sent_record.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/run_command.h"
#include "relay/run_lock.h"
#include "send/send_checks.h"
#include "send/send_note.h"
#include "send/stopped_leftovers.h"

namespace {

// What this run has made so far, for the clean-up after a failure. A flag is set as the file is
// begun (a write that fails midway leaves part of it), and stays set: deleting a file that the
// run's own del has already removed does nothing. A file of these names that was there before
// the run stops it (RefusePartFilesInTheWay, RefuseTheNoticeFile), so each is the run's own.
struct SendProgress {
  bool HeaderMade = false;  // NamePart + ".HDR" in the current directory
  bool AnswerMade = false;  // "Send.HDR"
  bool NoticeMade = false;  // "Message.KVT"
  bool PartsMade = false;   // Split has been run
  bool MidLine = false;     // the console is in the middle of the "Sending" line
};

SendProgress Progress;

// The checks of the file, taken before the header is written.
TransferChecks Checks;

Joined NameLine() {
  return RunState.NamePart + RunState.ExtPart;
}

void RemoveWhatWasMade() {
  if (Progress.PartsMade) RemovePartFiles();
  if (Progress.HeaderMade) DosDelete(RejoinHeaderPath(RunState.NamePart).CStr());
  if (Progress.AnswerMade) DosDelete(kAnswerFile);
  if (Progress.NoticeMade) DosDelete(kNoticeFile);
}

// The interpreter did not start: the program's fatal stop, once the files made are gone.
[[noreturn]] void StopInterpreterMissing() {
  RemoveWhatWasMade();
  FatalInterpreterNotStarted();
}

// A step failed: a clear line (and after a command that failed, the interpreter's part in it,
// the command's program named), the files made removed, exit status 1.
[[noreturn]] void StopSend(const Joined& message, const char* program = nullptr) {
  if (Progress.MidLine) SayLineEnd();
  SayLine(message);
  if (program != nullptr) SayHowTheCommandFailed(program);
  RemoveWhatWasMade();
  DosExit(1);
}

[[noreturn]] void StopRelayFailed(const Joined& file) {
  StopSend("Can not send " + RunState.FileName + ": the relay tool failed to send " + file +
               " to node " + RunState.Node + ".",
           "Recvzip");
}

// The send is noted before its header can be on its way: a run stopped from here on, killed
// too, leaves its identity for the next -s of the same file to the same node. A note that cannot
// be written leaves the send as it was without one; the log says so.
void NoteTheSend() {
  const int result = NoteThisSend(Checks.File, Checks.Identity);
  if (result != kDosOk) {
    LogOutcome("could not note the send of " + RunState.FileName + " to node " + RunState.Node +
               " (DOS error " + DecimalText(result) + "): a stopped send would be sent again " +
               "as a new transfer");
  }
}

// The send has ended whole: its note goes, so that the next -s of the file is a new transfer.
void ClearTheNote() {
  const int result = ClearThisSend(Checks.File);
  if (result != kDosOk) {
    LogOutcome("could not clear the note of the send of " + RunState.FileName + " to node " +
               RunState.Node + " (DOS error " + DecimalText(result) +
               "): the next -s of it is sent as the same transfer");
  }
}

// The header goes out before any part.
void SendRejoinHeader() {
  NoteTheSend();
  Progress.HeaderMade = true;
  WriteRejoinHeader(RejoinHeaderPath(RunState.NamePart), NameLine(), RunState.FileSize, &Checks);
  RunCommand(RelaySendTail(RunState.Node, RejoinHeaderPath(RunState.NamePart)));
  if (RunState.DosStatus > 0) StopInterpreterMissing();
  if (!CommandSucceeded()) StopRelayFailed(RejoinHeaderPath(RunState.NamePart));
}

// Split leaves the parts beside the file; each must be there with its size, and hold the bytes
// its check was taken of, before any is sent.
void SplitIntoParts() {
  Progress.AnswerMade = true;
  WriteSplitAnswers(RunState.DirPart + RunState.NamePart + RunState.ExtPart);
  Progress.PartsMade = true;
  RunSplit();
  RunState.PartCount = PartCountFor(RunState.FileSize);
  if (!CommandSucceeded() || !PartFilesComplete()) {
    StopSend("Can not send " + RunState.FileName + ": Split did not make the " +
                 NumberToText(RunState.PartCount, 3) + " part file(s) of " + RunState.DirPart +
                 NameLine() + ".",
             CommandSucceeded() ? nullptr : "Split");
  }
  const int wrong = PartFileNotMatching(Checks);
  if (wrong >= 0) {
    StopSend("Can not send " + RunState.FileName + ": part file " +
             PartFileName(RunFileParts(), wrong) +
             " that Split made does not hold the file's bytes (its CRC-32 differs).");
  }
}

void AnnounceParts() {
  RunState.PartText = NumberToText(RunState.PartCount, 3);
  SayLine("Sending " + RunState.FileName + " to Node " + RunState.Node + ". Parts:-> " +
          RunState.PartText);
  Say("Sending");
  Progress.MidLine = true;
}

// One pass per part, in ascending order; a dot for each part that went out.
void SendParts() {
  for (uint16_t index = 0; index < static_cast<uint16_t>(RunState.PartCount); ++index) {
    const Joined part = PartFileName(RunFileParts(), index);
    RunCommand(RelaySendTail(RunState.Node, part));
    if (!CommandSucceeded()) StopRelayFailed(part);
    Say(".");
  }
  Say(".");
  SayLineEnd();
  Progress.MidLine = false;
}

void RemoveSentFiles() {
  RunCommand("/c Del " + PartFilesPattern(RunState.DirPart, RunState.NamePart) + ">NUL");
  RunCommand("/c Del " + RejoinHeaderPath(RunState.NamePart) + ">NUL");
  RunCommand(Joined("/c Del ") + kAnswerFile + ">NUL");
  if (RunState.DosStatus > 0) StopInterpreterMissing();
}

void MailNotice() {
  Progress.NoticeMade = true;
  WriteNotice(RunState.PartCount, NameLine());
  Progress.AnswerMade = true;
  WriteMailAnswer();
  RunWithInputFile(RelayMailTail(RunState.Node));
  if (!CommandSucceeded()) {
    StopSend("Can not mail the notice for " + RunState.FileName + " to node " + RunState.Node +
                 ": the relay tool failed.",
             "Recvzip");
  }
  RunCommand(Joined("/c Del ") + kAnswerFile + ">NUL");
  RunCommand(Joined("/c Del ") + kNoticeFile + ">NUL");
}

void ReportSent() {
  RunState.PartText = NumberToText(RunState.PartCount, 3);
  SayLine(RunState.FileName + " has been sent to node " + RunState.Node + ". Parts:-> " +
          RunState.PartText);
  LogSent(RunState.FileName, RunState.FileSize, RunState.PartCount, RunState.Node);
  RecordSentNow(Checks, RunState.Node, RunState.FullPath, SentState::kSent);
}

}  // namespace

void WholeSend() {
  ReadConfiguration();
  LockNsvDir();
  SetPathParts(RunState.FileName);
  RefuseUnsendableFile();
  ClearWhatAStoppedSendLeft();
  RefuseTheNoticeFile();
  RefusePartFilesInTheWay();
  RefuseWhatDoesNotFit(false);
  TakeTransferChecks(Checks);
  Checks.Identity = IdentityOfThisSend(Checks.File);
  // A stop by the I/O-error rule (a disk that fills all the same) removes what was made too.
  SetRuntimeErrorCleanUp(RemoveWhatWasMade);
  SendRejoinHeader();
  SplitIntoParts();
  AnnounceParts();
  SendParts();
  RemoveSentFiles();
  MailNotice();
  ClearTheNote();
  ReportSent();
}
