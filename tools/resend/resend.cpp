// parlowen-resend: the command line, the refusals made before anything is sent, and the sends.
#include "resend/resend.h"

#include <cstring>

#include "common/resend_words.h"
#include "common/tool_io.h"
#include "core/console.h"
#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/name_line.h"
#include "files/part_writer.h"
#include "files/rejoin_header.h"
#include "files/reply_files.h"
#include "files/sent_record.h"
#include "files/staged_record.h"
#include "files/transfer_checks.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/run_command.h"
#include "relay/run_lock.h"
#include "send/send_checks.h"

namespace {

constexpr char kHelp[] =
    "Usage: parlowen-resend NODE FILE [PARTS] [--header] [--check CRC]\n"
    "Send again the parts of FILE that node NODE lacks, as parlowen -s sends parts:\n"
    "run it at the sending node, in the directory of the file, with the node's\n"
    "environment, as parlowen-status at the destination names it. PARTS is all or a\n"
    "list of extensions such as .001,.003-.005. Each part is cut from the file as\n"
    "Split cuts it, sent and deleted; a part file already beside the file is sent as\n"
    "it lies when it is that part, and kept. No notice mail goes.\n"
    "      --header   send the rejoin header NAME.HDR first, as parlowen -s writes it;\n"
    "                 without PARTS, the header alone\n"
    "      --check CRC  refuse unless the file's CRC-32 is CRC (eight hexadecimal\n"
    "                 digits, from the rejoin header's check line)\n"
    "      --help     show this help and exit\n"
    "      --version  show the version, copyright and licence and exit\n"
    "\n"
    "Environment:\n"
    "  COMSPEC          the command interpreter that runs Recvzip\n"
    "  PATH             where the interpreter finds Recvzip\n" PARLOWEN_RELAY_ENVIRONMENT_HELP
    "\n"
    "Files:\n"
    "  NAME.0??         the parts, made beside the file and deleted after the send\n"
    "  NAME.$$$         a part being cut, beside the file\n"
    "  NAME.HDR         the rejoin header (--header), in the current directory\n"
    "\n"
    "Exit status:\n"
    "  0 every part named was sent; 1 refused, or the relay tool failed (nothing of\n"
    "  the resend's own is left); 2 a command line it does not understand\n"
    "\n"
    "The guide: man parlowen-resend, man parlowen-status, and the guide in\n"
    "/usr/share/doc/parlowen/ (the package) or in share/doc/parlowen/ under the\n"
    "prefix it was installed to.\n";

// The command line, read.
struct Request {
  Text<6> Node;
  Text<79> File;
  PartSet Parts;
  bool Header = false;
  bool Checked = false;
  uint32_t Check = 0;
};

// What the resend made, for the clean-up at any end of the run.
struct Made {
  bool Header = false;         // NAME.HDR in the current directory
  bool Part[kMostParts] = {};  // the part files it cut
};

Request Asked;
Made Progress;
TransferChecks Checks;
// The parts that are sent as they lie beside the file (a staged transfer's).
bool LyingReady[kMostParts] = {};

void RemoveWhatWasMade(int /*status*/) {
  if (Progress.Header) DosDelete(RejoinHeaderPath(RunState.NamePart).CStr());
  Progress.Header = false;
  for (int n = 0; n < kMostParts; ++n) {
    if (Progress.Part[n]) DosDelete(PartFileName(RunFileParts(), n).CStr());
    Progress.Part[n] = false;
  }
}

// ---- The command line ------------------------------------------------------------------------

Joined Word(int n) {
  char word[256];
  DosParamStr(n, word, sizeof word);
  return Joined(word);
}

[[noreturn]] void RefuseUsage(const Joined& why) {
  ConsoleLine("parlowen-resend: " + why);
  ConsoleLine(
      Joined("Usage: parlowen-resend NODE FILE [PARTS] [--header] [--check CRC]; see "
             "parlowen-resend --help."));
  DosExit(kUsageStatus);
}

// Forward slashes in the file word are read as backslashes, as parlowen reads its file word.
Text<79> WithBackslashes(const Joined& word) {
  Text<79> result;
  for (int i = 0; i < word.Length(); ++i) result.Append(word[i] == '/' ? '\\' : word[i]);
  return result;
}

// The node, the file and the parts; without the parts word, none (the header alone).
void TakeWords(const Joined words[3], int taken) {
  if (words[1].Length() > Text<79>::kCapacity) RefuseUsage("the file word is too long.");
  // Checked here, before the refusals of -s, which read parlowen's own words for a node word
  // that is none.
  if (words[0].Length() > Text<6>::kCapacity || !PlainNode(Text<6>(words[0]))) {
    ConsoleLine("Can not resend " + words[1] + ": node \"" + words[0] +
                "\" is not 1 to 6 letters and digits.");
    DosExit(1);
  }
  Asked.Node = words[0];
  Asked.File = WithBackslashes(words[1]);
  if (taken == 2) return;
  if (!ReadPartsWord(words[2].CStr(), Asked.Parts)) {
    RefuseUsage("\"" + words[2] + "\" is not " + kAllParts +
                " or a list of parts such as .001,.003-.005.");
  }
}

void ReadCommandLine() {
  Joined words[3];
  int taken = 0;
  const int count = DosParamCount();
  for (int n = 1; n <= count; ++n) {
    const Joined word = Word(n);
    if (word == kHeaderOption) {
      Asked.Header = true;
    } else if (word == kCheckOption) {
      if (n == count || !ReadCheckWord(Word(n + 1).CStr(), Asked.Check)) {
        RefuseUsage(Joined(kCheckOption) + " takes the file's CRC-32: eight hexadecimal digits.");
      }
      Asked.Checked = true;
      ++n;
    } else if (IsUnknownLongOption(word.CStr())) {
      DosExit(RefuseUnknownOption(kResendProgram, word.CStr()));
    } else if (taken < 3) {
      words[taken++] = word;
    } else {
      RefuseUsage("one word too many: \"" + word + "\".");
    }
  }
  if (taken < 3 && !(taken == 2 && Asked.Header)) {
    RefuseUsage(Joined("it takes a node, a file and the parts to send (or --header)."));
  }
  TakeWords(words, taken);
}

// ---- The refusals ---------------------------------------------------------------------------

[[noreturn]] void Refuse(const Joined& reason) {
  ConsoleLine("Can not resend " + RunState.FileName + ": " + reason);
  DosExit(1);
}

Joined PartName(int n) {
  return RunState.NamePart + PartExtension(n);
}

// "all" is every part of the file; a part named beyond its last is refused.
void ResolveParts() {
  RunState.PartCount = PartCountFor(RunState.FileSize);
  const int count = RunState.PartCount;
  for (int n = 0; n < kMostParts; ++n) {
    if (Asked.Parts.All && n < count) Asked.Parts.Wanted[n] = true;
    if (Asked.Parts.Wanted[n] && n >= count) {
      Refuse("it has " + DecimalText(count) + (count == 1 ? " part, " : " parts, ") +
             PartExtension(0) + (count == 1 ? "" : " to " + PartExtension(count - 1)) +
             ": there is no part " + PartExtension(n) + ".");
    }
  }
}

// The file is read once for the CRC-32 of the whole and of each part; the parts are cut from it
// afterwards, so it must not change while the resend runs (as for parlowen -s).
void CheckTheFile() {
  const int read = ComputeTransferChecks(RunState.FullPath, Checks);
  if (read != kDosOk) Refuse("it cannot be read" + DosErrorSuffix(read) + ".");
  if (Checks.Parts != RunState.PartCount) Refuse(Joined("it changed while it was read."));
  if (Asked.Checked && Checks.File != Asked.Check) {
    Refuse("it is not the file the destination waits for: its CRC-32 is " +
           CheckDigits(Checks.File) + ", the rejoin header's " + CheckDigits(Asked.Check) +
           " (the file has changed since it was sent).");
  }
  // A staged transfer under way keeps the checks its set-up took in its record beside the file:
  // its parts and its header carry those.
  StagedRecord record;
  const bool staged =
      ReadStagedRecord(StagedRecordPath(RunFileParts()), record) && record.HasChecks;
  if (staged && record.Checks.File != Checks.File) {
    Refuse("it is not the file its staged transfer carries: its CRC-32 is " +
           CheckDigits(Checks.File) + ", the record " + StagedRecordPath(RunFileParts()) + "'s " +
           CheckDigits(record.Checks.File) + " (the file has changed since it was staged).");
  }
  // The header names its transfer: the staged one's, whose last step sends the same header, or
  // a new one.
  Checks.Identity =
      staged && !record.Checks.Identity.Empty() ? record.Checks.Identity : NewTransferIdentity();
  int16_t code = 0;
  const int32_t to = TextToNumber(RunState.Node, code);
  Checks.From = staged && !record.Checks.Identity.Empty() ? record.Checks.From
                : code == 0 && RepliesOffFor(to)          ? 0
                                                          : RunState.ThisNode;
}

// A part file that lies beside the file already is sent as it lies only when it is that part
// byte for byte (a staged transfer's part, not sent yet); anything else under its name is not
// the resend's to send, replace or delete.
void JudgePartsLyingThere() {
  for (int n = 0; n < RunState.PartCount; ++n) {
    if (!Asked.Parts.Wanted[n]) continue;
    const Joined partFile = PartFileName(RunFileParts(), n);
    const int64_t size = OrdinaryFileSize(partFile);
    if (size < 0) continue;
    uint32_t crc = 0;
    int64_t length = 0;
    const bool same = size == ExpectedPartSize(n, RunState.PartCount, RunState.FileSize) &&
                      FileCrc32(partFile, crc, length) == kDosOk && crc == Checks.Part[n];
    if (!same) {
      Refuse("part file " + partFile + " is in the way and is not part " + PartExtension(n) +
             " of the file; move or delete it first.");
    }
    LyingReady[n] = true;
  }
}

// The header goes to the destination as -s writes it; while the file's staged transfer is under
// way (its record beside the file, its staged header in the NSV directory), its last step sends
// the header, and a header sent before would be joined from parts of which some are still to
// come.
void JudgeHeader() {
  if (!Asked.Header) return;
  DosSearchRec entry;
  if (FindEntry(RejoinHeaderPath(RunState.NamePart), kAttrArchive, entry)) {
    Refuse(Joined(entry.Name) +
           " of the current directory is in the way of the rejoin header; move or delete it "
           "first.");
  }
  StagedRecord record;
  if (ReadStagedRecord(StagedRecordPath(RunFileParts()), record) &&
      OrdinaryFileSize(NsvHeaderPath(record.NsvDir, RunState.NamePart)) >= 0) {
    Refuse("its staged transfer is under way (" + NsvHeaderPath(record.NsvDir, RunState.NamePart) +
           "): its last step sends the rejoin header; resend the parts without " + kHeaderOption +
           ".");
  }
}

// ---- The sends ------------------------------------------------------------------------------

[[noreturn]] void StopSend(const Joined& reason) {
  ConsoleLine("Can not resend " + RunState.FileName + ": " + reason);
  RemoveWhatWasMade(1);
  DosExit(1);
}

// One file to the node, by the command tail of parlowen -s.
void Send(const Joined& file) {
  RunCommand(RelaySendTail(RunState.Node, file));
  if (RunState.DosStatus > 0) {
    StopSend("the command interpreter (COMSPEC) could not be started" +
             DosErrorSuffix(RunState.DosStatus) + "; nothing more was sent.");
  }
  if (!CommandSucceeded()) {
    StopSend("the relay tool failed to send " + file + " to node " + RunState.Node +
             "; nothing more was sent.");
  }
  ConsoleLine("  sent " + file);
}

void SendHeader() {
  if (!Asked.Header) return;
  const Joined header = RejoinHeaderPath(RunState.NamePart);
  Progress.Header = true;
  WriteRejoinHeader(header, RunState.NamePart + RunState.ExtPart, RunState.FileSize, &Checks);
  Send(header);
  DosDelete(header.CStr());
  Progress.Header = false;
}

void SendPart(int n) {
  const Joined partFile = PartFileName(RunFileParts(), n);
  if (!LyingReady[n]) {
    Progress.Part[n] = true;
    const int written = WriteNewPart(RunState.FullPath, kPartSize, n);
    if (written != kDosOk) {
      // WriteNewPart leaves nothing of its own behind.
      Progress.Part[n] = false;
      StopSend("part file " + partFile + " cannot be made" + DosErrorSuffix(written) +
               (written == kDosFileExists ? ": " + TemporaryPartName(RunState.FullPath) + " or " +
                                                PartName(n) + " appeared beside it; move it away."
                                          : "; nothing more was sent."));
    }
  }
  Send(partFile);
  if (!LyingReady[n]) {
    DosDelete(partFile.CStr());
    Progress.Part[n] = false;
  }
}

int WantedCount() {
  int count = 0;
  for (int n = 0; n < RunState.PartCount; ++n) count += Asked.Parts.Wanted[n] ? 1 : 0;
  return count;
}

Joined Parts(int count) {
  return DecimalText(count) + (count == 1 ? " part" : " parts");
}

// What goes: "the rejoin header and 2 parts of 4 (.001,.003)".
Joined WhatGoes() {
  Joined what = Asked.Header ? "the rejoin header" : "";
  const int count = WantedCount();
  if (count == 0) return what;
  if (!what.Empty()) what.Append(" and ");
  int next = 0;
  what.Append(Parts(count) + " of " + DecimalText(RunState.PartCount) + " (" +
              PartsWord(Asked.Parts.Wanted, 0, RunState.PartCount, 200, next) + ")");
  return what;
}

void Announce() {
  ConsoleLine("Resending " + RunState.FileName + " to node " + RunState.Node + ": " + WhatGoes());
}

void ReportSent() {
  ConsoleLine(RunState.FileName + ": " + WhatGoes() + " sent again to node " + RunState.Node + ".");
}

}  // namespace

int ResendMain() {
  if (AnswerHostOption(kResendProgram, kHelp)) return 0;
  ReadCommandLine();
  RunState.DosStatus = 0;
  RunState.Node = Asked.Node;
  RunState.FileName = Asked.File;
  ReadRelayConfigQuietly();
  LockNsvDir();
  SetPathParts(RunState.FileName);
  // The refusals of parlowen -s: a file it would not send is no file to send again.
  RefuseUnsendableFile();
  ResolveParts();
  CheckTheFile();
  JudgePartsLyingThere();
  JudgeHeader();
  DosAtExit(RemoveWhatWasMade);
  Announce();
  SendHeader();
  for (int n = 0; n < RunState.PartCount; ++n) {
    if (Asked.Parts.Wanted[n]) SendPart(n);
  }
  ReportSent();
  // A header sent again names a transfer of its own, kept with every other sent transfer.
  if (Asked.Header) RecordSentNow(Checks, RunState.Node, RunState.FullPath, SentState::kSent);
  return 0;
}
