// parlowen-cancel: the command line, the record and staged header judged, and the removals.
#include "cancel/cancel.h"

#include "common/tool_io.h"
#include "core/console.h"
#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/header_reader.h"
#include "files/sent_record.h"
#include "files/staged_record.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/run_lock.h"

namespace {

constexpr char kProgram[] = "parlowen-cancel";

// One literal joined at compile time, so PARLOWEN_RELAY_ENVIRONMENT_HELP has to expand to a string
// literal. The exit statuses listed here are the ones Refuse (1), ReadFileWord (2) and CancelMain
// (0) give; change them together.
constexpr char kHelp[] =
    "Usage: parlowen-cancel NAME.EXT\n"
    "End the staged transfer of NAME.EXT (set up with parlowen -p) for good: run it\n"
    "where the transfer was set up, in the directory of the file, with the node's\n"
    "environment. It removes the staged header in the NSV directory, the parts\n"
    "NAME.0?? beside the file, a rejoin header NAME.HDR of the file that a refused\n"
    "last step left here, and last the record NAME.STG, one line for each. The file\n"
    "itself stays. A transfer with no record of this node's here (a staged header\n"
    "from the network) is refused. It takes the node's lock, as parlowen does.\n"
    "      --help     show this help and exit\n"
    "      --version  show the version, copyright and licence and exit\n"
    "\n"
    "Environment:\n" PARLOWEN_RELAY_ENVIRONMENT_HELP
    "\n"
    "Files:\n"
    "  NAME.STG         the record of the transfer, in the current directory\n"
    "  NSV\\NAME.HDR     its staged header\n"
    "  NAME.0??         its parts, in the current directory\n"
    "\n"
    "Exit status:\n"
    "  0 the transfer was ended; 1 no such transfer of this node's here, or a file\n"
    "  that could not be removed (run it again); 2 a command line it does not\n"
    "  understand\n"
    "\n"
    "The guide: man parlowen-cancel, man parlowen-status, and the guide in\n"
    "/usr/share/doc/parlowen/ (the package) or in share/doc/parlowen/ under the\n"
    "prefix it was installed to.\n";

// Ends the process with status 1, so callers go on below the call as if the refused condition
// cannot hold.
[[noreturn]] void Refuse(const Joined& line) {
  ConsoleLine(kProgram + Joined(": ") + line);
  DosExit(1);
}

// The one word: a plain file name (the staged file's, in this directory).
Text<12> ReadFileWord() {
  char word[256] = "";
  // The word stays empty unless there is exactly one, so none or two fall through to the usage
  // line.
  if (DosParamCount() == 1) DosParamStr(1, word, sizeof word);
  // Tested before the file name rule: "--force" has seven characters and no separator, so it would
  // otherwise pass as a plain name.
  if (IsUnknownLongOption(word)) DosExit(RefuseUnknownOption(kProgram, word));
  const Joined given = word;
  // Twelve is eight, a dot and three, and also the capacity of the Text returned; a longer word is
  // refused, not cut.
  bool plain = DosParamCount() == 1 && !given.Empty() && given.Length() <= 12;
  for (int i = 0; i < given.Length(); ++i) {
    if (given[i] == '\\' || given[i] == '/' || given[i] == ':' || given[i] == '*' ||
        given[i] == '?') {
      plain = false;
    }
  }
  if (!plain) {
    ConsoleLine(
        Joined("Usage: parlowen-cancel NAME.EXT (the staged file's name, run in its "
               "directory); see parlowen-cancel --help."));
    DosExit(2);
  }
  Text<12> name;
  // The capitals let "report.zip" match a record whose name line is REPORT.ZIP.
  for (int i = 0; i < given.Length(); ++i) name.Append(DosUpper(given[i]));
  return name;
}

// The console line comes only after the delete succeeded. A failure ends the whole run through
// Refuse, so the order of the calls in CancelMain decides what is still there for a second cancel.
void Remove(const Joined& path, const Joined& what) {
  const int result = DosDelete(path.CStr());
  if (result != kDosOk) {
    Refuse("cannot remove " + path + DosErrorSuffix(result) +
           ": nothing after it was removed; run parlowen-cancel again once it can be");
  }
  ConsoleLine("removed " + path + ": " + what);
}

// Reads the header at the path and tells whether it is the one kind of header of this
// transfer: its staged header (the record's name line, size and node), or the rejoin header of
// its file (its name line and size).
bool IsStagedHeaderOf(const Joined& path, const StagedRecord& record) {
  if (OrdinaryFileSize(path) < 0) return false;
  // The fields are read only when the kind is right, and a null result means they were read
  // without complaint. The header is closed whatever the outcome, before the caller may delete the
  // file.
  const bool staged = ReadHeaderKind(path) == HeaderKind::kStaged && ReadStagedFields() == nullptr;
  CloseHeader();
  return staged && StagedRecordMatches(record);
}

bool IsRejoinHeaderOf(const Joined& path, const StagedRecord& record) {
  if (OrdinaryFileSize(path) < 0) return false;
  const bool rejoin = ReadHeaderKind(path) == HeaderKind::kRejoin && ReadRejoinSize();
  CloseHeader();
  // Unlike the staged header, only name and size are compared here, not the node.
  return rejoin && RunState.FileName == record.NameLine && RunState.FileSize == record.Size;
}

// Chooses parts by name alone, so it must run after the record was matched. With one part of three
// sent, REPORT.001 and REPORT.002 are still found; finding none is no error.
void RemoveParts(const PathParts& file) {
  DosSearchRec entry;
  for (bool found = FindEntry(file.Dir + file.Name + kPartPattern, kAttrArchive, entry); found;
       found = FindNextEntry(entry)) {
    Remove(file.Dir + entry.Name, "a part of the transfer");
  }
}

}  // namespace

int CancelMain() {
  if (AnswerHostOption(kProgram, kHelp)) return 0;
  const Text<12> file = ReadFileWord();
  RunState.DosStatus = 0;
  ReadRelayConfigQuietly();
  // The record and headers are judged and removed under the lock, so no other run that takes it
  // can step the transfer in between.
  LockNsvDir();
  SetPathParts(Joined(file.CStr()));
  // Kept in a local value because the header checks below work through the shared RunState.
  const PathParts parts = RunFileParts();
  StagedRecord record;
  // The record is found by base name only, so the full name is compared too: REPORT.TXT finds
  // REPORT.STG, but its name line says REPORT.ZIP and the cancel is refused.
  if (!FindStagedRecord(parts.Name, record) || !(record.NameLine == Text<79>(file.CStr()))) {
    Refuse("no staged transfer of " + file + " that this node set up here: no record " +
           parts.Name + kRecordExtension + " of it in " + parts.Dir +
           " (run it in the directory the file was staged from; a staged header from the "
           "network is not this node's to end)");
  }
  const Joined stagedHeader = NsvHeaderPath(RunState.NsvDir, parts.Name);
  const Joined rejoinHeader = RejoinHeaderPath(parts.Name);
  // When the current directory is the NSV directory, both header paths name one file. The rejoin
  // check is then skipped, so a header just reported as left is not deleted after all.
  const bool nsvHere = DosSameDirectory(".", RunState.NsvDir.CStr());
  // A missing staged header passes without a word, as when an earlier cancel removed it and then
  // stopped.
  if (IsStagedHeaderOf(stagedHeader, record)) {
    Remove(stagedHeader, "the staged header; no run takes a step of the transfer any more");
  } else if (OrdinaryFileSize(stagedHeader) >= 0) {
    ConsoleLine(stagedHeader +
                " is left: it is not this transfer's staged header (an arrival "
                "took its name)");
  }
  RemoveParts(parts);
  if (!nsvHere && IsRejoinHeaderOf(rejoinHeader, record)) {
    Remove(parts.Dir + rejoinHeader, "the rejoin header a last step wrote");
  }
  // The node's record of what it sent says the transfer was cancelled (so a request for it is
  // refused), before the staged record goes: a cancel stopped before that is run again.
  const int recorded =
      RecordCancelled(record.HasChecks ? record.Checks.Identity : TransferIdentity(), record.Node,
                      RunState.FullPath);
  // Only reported: the staged record is still removed and the run can still end with 0.
  if (recorded != kDosOk) {
    ConsoleLine(RunState.NsvDir + kSentRecordName + " not updated" + DosErrorSuffix(recorded) +
                ": it still names the transfer queued; the transfer ends all the same");
  }
  Remove(StagedRecordPath(parts),
         "the record; the staged transfer of " + file + " to node " + record.Node + " has ended");
  return 0;
}
