// The status report. Each header's plan is made by the receive scan's own planning
// (receive/scan_plan.h), the one that -r carries out, so the report says what the next -r will
// do with it; this file only words the plan.
#include "status/status.h"

#include <cstring>

#include "common/held_arrival.h"
#include "common/tool_io.h"
#include "core/console.h"
#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/today.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/header_reader.h"
#include "files/reply_files.h"
#include "files/sent_record.h"
#include "files/staged_record.h"
#include "files/transfer_checks.h"
#include "platform/dos.h"
#include "receive/joined_memory.h"
#include "receive/replies_out.h"
#include "receive/scan_plan.h"
#include "relay/relay_config.h"
#include "relay/run_lock.h"
#include "send/send_note.h"
#include "status/resend_hint.h"

namespace {

constexpr char kHelp[] =
    "Usage: parlowen-status (no words)\n"
    "Show where each transfer of a node stands, without changing anything: run it\n"
    "where the node runs parlowen -r, with the same environment. For each header in\n"
    "the NSV directory, in the order -r meets them: a file to join (its parts here\n"
    "and missing; waiting, not complete, not matching its check, no room, not\n"
    "joined or complete), a staged transfer (the next part, the day of the last\n"
    "step, whether a step is due today), or a header -r leaves alone, and why; then\n"
    "the records NAME.STG whose staged header is gone, the rejoin headers a stopped\n"
    "send left in the current directory, the parts with no header, the parts -r\n"
    "set aside, and the arrivals recvzip.exe -i holds.\n"
    "It opens files for reading only, takes no lock and runs no command.\n"
    "      --help     show this help and exit\n"
    "      --version  show the version, copyright and licence and exit\n"
    "\n"
    "Environment:\n" PARLOWEN_RELAY_ENVIRONMENT_HELP
    "\n"
    "Files:\n"
    "  Recvzip.CFG      the relay configuration; line 4 of the block names the NSV\n"
    "                   directory\n"
    "  NSV\\*.HDR        the headers reported on; NSV\\NAME.0?? their parts\n"
    "  NSV\\NAME.0NN.BAD parts that did not match their checks, set aside by -r\n"
    "  NAME.0??, NAME.STG  the parts and the record of a staged transfer, in the\n"
    "                   current directory\n"
    "\n"
    "Exit status:\n"
    "  0 the report was written; 1 words given, no configuration, no NSV directory,\n"
    "  or a report that cannot be written; 2 an unknown option; 2 to 255 also\n"
    "  \"Runtime error NNN\" when a header or the configuration cannot be read\n"
    "\n"
    "The guide: man parlowen-status, man parlowen, and the guide in\n"
    "/usr/share/doc/parlowen/ (the package) or in share/doc/parlowen/ under the\n"
    "prefix it was installed to.\n";

// One line of the report on standard output. A report that cannot be written is no report.
void Report(const Joined& line) {
  int result = DosStdoutWrite(line.Data(), line.Length());
  if (result == kDosOk) result = DosStdoutWrite("\n", 1);
  if (result != kDosOk) {
    ConsoleLine("parlowen-status: cannot write the report" + DosErrorSuffix(result));
    DosExit(1);
  }
}

Joined Decimal(int32_t value) {
  return NumberToText(value, 11);
}

Joined Parts(int32_t count) {
  return Decimal(count) + (count == 1 ? " part" : " parts");
}

// The header's name as found in NsvDir, its control bytes shown as '?'.
Joined HeaderFile(const Text<8>& headerName) {
  return ShownSafely(headerName) + kHeaderExtension;
}

void ReportLeftAlone(const char* kind, const Text<8>& headerName, const Joined& reason) {
  Report(HeaderFile(headerName) + ": " + kind + " left alone by -r");
  Report("  why: " + reason);
}

// A line that lists the parts marked `wanted` in runs, ".000-.003, .005", after the label; a
// list too long for one line goes on under it.
void ReportPartList(const Joined& label, const RejoinParts& parts, bool wanted) {
  constexpr int kLineWidth = 78;
  Joined line = label;
  bool first = true;
  for (int n = 0; n < parts.Count; ++n) {
    if (parts.Here[n] != wanted) continue;
    int last = n;
    while (last + 1 < parts.Count && parts.Here[last + 1] == wanted) ++last;
    const Joined run = PartRun(n, last);
    if (!first && line.Length() + 2 + run.Length() > kLineWidth) {
      Report(line + ",");
      line = "                   ";
    } else if (!first) {
      line.Append(", ");
    }
    line.Append(run);
    first = false;
    n = last;
  }
  Report(line);
}

// A file that waits for parts: the command that the sending node's operator runs to send them.
void ReportResendCommand(const HeaderPlan& plan) {
  Joined lines[kMostResendLines];
  const int count = ResendCommandLines(plan, lines, kMostResendLines);
  for (int i = 0; i < count; ++i) Report(lines[i]);
}

// The parts that do not match their checks, each with what -r does with it.
void ReportFailingParts(const HeaderPlan& plan) {
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (!plan.Fails[n]) continue;
    const Joined part = plan.Header + PartExtension(n);
    SetAsidePlace place;
    FindSetAsidePlace(n, RunState.NsvDir + part, place);
    if (place.Full) {
      Report("  not matching its check: part " + part + "; -r leaves it and does not join " +
             plan.File);
    } else if (place.Duplicate) {
      Report("  not matching its check: part " + part + ", the same bytes as " + place.Path +
             "; -r deletes it and waits for the right copy");
    } else {
      Report("  not matching its check: part " + part + "; -r sets it aside as " + place.Path +
             " and waits for the right copy");
    }
  }
}

// A header with checks about to be joined: the part files beyond its count, another transfer's,
// wait under names of their own while it is joined.
void ReportPartsBeyond(const HeaderPlan& plan) {
  if (plan.Checks != ChecksFound::kValid) return;
  for (int n = plan.Parts.Count; n < kMostParts; ++n) {
    if (!plan.Parts.Beyond[n]) continue;
    Report("  not its own: part " + plan.Header + PartExtension(n) + ", beyond its " +
           Parts(plan.Parts.Count) + "; -r has it wait as " + RunState.NsvDir +
           SetAsideName(plan.Header, n, 1, AsideKind::kWaiting) +
           " while it joins, and puts it back after");
  }
}

// The parts whose right copy was set aside earlier, each with the copy -r takes back.
void ReportPartsTakenBack(const HeaderPlan& plan) {
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (!plan.TakeBack[n]) continue;
    Joined copy;
    if (!FindMatchingSetAsideCopy(n, ExpectedPartSize(n, plan.Parts.Count, plan.Size),
                                  plan.Sums.Part[n], copy)) {
      continue;
    }
    Report("  set aside earlier: " + copy + " matches the check of part " + plan.Header +
           PartExtension(n) + "; -r takes it back");
  }
}

// A rejoin header whose file the run would join or make wait: its parts and the judgement.
void ReportParts(const HeaderPlan& plan) {
  const RejoinParts& parts = plan.Parts;
  const int missing = parts.Count - parts.Present;
  ReportPartList("  parts here:    " + Decimal(parts.Present) + " of " + Decimal(parts.Count) +
                     (parts.Present > 0 ? ": " : ""),
                 parts, true);
  if (missing == 0) {
    Report(Joined("  parts missing: none"));
  } else {
    ReportPartList("  parts missing: " + Decimal(missing) + ": ", parts, false);
  }
  if (plan.Action == ScanAction::kNameInTheWay) {
    Report("  not joined: " + plan.File + " is already in " + RunState.NsvDir +
           "; -r leaves the parts until it is moved away");
    return;
  }
  if (plan.Action == ScanAction::kSetAside) {
    ReportFailingParts(plan);
    ReportPartsTakenBack(plan);
    if (plan.TakingBack < plan.Failing + parts.Count - parts.Present) ReportResendCommand(plan);
    return;
  }
  if (plan.Action == ScanAction::kNoRoom) {
    Report("  no room: " + RunState.NsvDir + " has " + DecimalText(plan.FreeBytes) +
           " bytes free, the join of " + plan.File + " needs " + DecimalText(plan.NeededBytes) +
           "; -r leaves the parts until there is room");
    return;
  }
  switch (plan.Join) {
    case JoinState::kPartsMissing:
      if (plan.IsRemembered) {
        Report("  waiting: a second copy of the transfer of " + plan.File + " joined here on " +
               DateText(plan.Remembered.Month, plan.Remembered.Day) +
               "; -r removes it once every part is here");
      } else {
        Report(Joined("  waiting: -r joins it once every part is here"));
        ReportResendCommand(plan);
      }
      break;
    case JoinState::kWrongPartSize:
      Report("  not complete: part " + plan.Header + PartExtension(parts.WrongPart) + " has " +
             DecimalText(parts.WrongSize) + " bytes, not " +
             Decimal(ExpectedPartSize(parts.WrongPart, parts.Count, plan.Size)) +
             "; -r does not join it");
      break;
    case JoinState::kTwinPart:
      Report("  not complete: part " + parts.Twin +
             " has a twin in another letter case; -r does not join it");
      break;
    case JoinState::kStrayFiles:
      Report("  not complete: " + Decimal(parts.Matching) + " files " + plan.Header + kPartPattern +
             " for " + Parts(parts.Count) + "; -r does not join it");
      break;
    case JoinState::kJoinable:
      Report("  complete: the next -r joins it into " + RunState.NsvDir + plan.File);
      ReportPartsBeyond(plan);
      break;
  }
}

// A record of this node's beside the file, under the name of a header that is not its staged
// header: an arrival took that header's place.
void ReportStoppedTransfer(const StagedRecord& record) {
  Report("  this node's staged transfer of " + ShownSafely(record.NameLine) + " to node " +
         ShownSafely(record.Node) +
         " under this name has stopped: an arrival took its header's place; its parts are kept");
}

// A second delivery of a transfer with an identity: its header and its own parts here go at
// once; parts of its name that do not match its checks are not its own and stay.
void ReportSecondDelivery(const HeaderPlan& plan) {
  int own = 0;
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (plan.Parts.Here[n] && !plan.Fails[n]) ++own;
  }
  Report("  second delivery: transfer " + plan.Sums.Identity + " of " + plan.File +
         " was joined here on " + DateText(plan.Remembered.Month, plan.Remembered.Day) +
         "; the next -r removes its header" +
         (own > 0 ? " and its " + Parts(own) + " here" : Joined("")));
  if (plan.Failing > 0) {
    Report("  not its own: " + Parts(plan.Failing) + " of its name here that " +
           (plan.Failing == 1 ? "does" : "do") + " not match its checks; -r leaves them");
  }
}

void ReportRejoinHeader(const HeaderPlan& plan) {
  const bool empty = plan.Size == 0 && plan.PartCount == 0;
  if (plan.Action == ScanAction::kMakeEmpty ||
      (empty && plan.Action == ScanAction::kNameInTheWay)) {
    Report(HeaderFile(plan.Header) + ": make " + plan.File + ", 0 bytes (no parts)");
    if (plan.Action == ScanAction::kNameInTheWay) {
      Report("  not made: " + plan.File + " is already in " + RunState.NsvDir +
             "; -r leaves the header until it is moved away");
    } else {
      Report("  complete: the next -r makes the empty file " + RunState.NsvDir + plan.File +
             " and deletes the header");
    }
    return;
  }
  if (plan.Action == ScanAction::kSecondCopy && !plan.Sums.Identity.Empty()) {
    Report(HeaderFile(plan.Header) + ": join " + plan.File + ", " + Decimal(plan.Size) +
           " bytes in " + Parts(plan.PartCount));
    ReportSecondDelivery(plan);
    return;
  }
  if (plan.Action == ScanAction::kSecondCopy) {
    Report(HeaderFile(plan.Header) + ": join " + plan.File + ", " + Decimal(plan.Size) +
           " bytes in " + Parts(plan.PartCount));
    Report("  second copy: " + plan.File + " was joined here on " +
           DateText(plan.Remembered.Month, plan.Remembered.Day) + " from the same bytes (CRC-32 " +
           CheckDigits(plan.Sums.File) + "); the next -r removes " +
           (plan.PartCount > 0 ? "this copy's parts and " : "its ") + "header");
    return;
  }
  if (plan.Action == ScanAction::kFinishJoin) {
    Report(HeaderFile(plan.Header) + ": join " + plan.File + ", " + Decimal(plan.Size) +
           " bytes in " + Parts(plan.PartCount));
    Report("  interrupted: a run was stopped after it had joined " + RunState.NsvDir + plan.File +
           "; the next -r deletes " + (plan.PartCount > 0 ? "the parts and " : "") + "the header");
    return;
  }
  if (plan.Action == ScanAction::kLeftAlone) {
    ReportLeftAlone("rejoin header", plan.Header,
                    plan.Why + " (its name line: \"" + ShownSafely(plan.NameLine) + "\")");
  } else if (plan.Action == ScanAction::kNotJoinable) {
    ReportLeftAlone("rejoin header", plan.Header,
                    plan.File + " cannot be joined: a size of " + Decimal(plan.Size) +
                        " bytes is not 1 to " + Decimal(kMostParts) + " parts");
  } else {
    Report(HeaderFile(plan.Header) + ": join " + plan.File + ", " + Decimal(plan.Size) +
           " bytes in " + Parts(plan.PartCount));
    if (plan.PartMade) {
      Report("  interrupted: a run was stopped while joining; the next -r first deletes the " +
             Joined("part-made ") + RunState.NsvDir + plan.File);
    }
    ReportParts(plan);
  }
}

bool PartFilePresent(const Joined& partFile) {
  return OrdinaryFileSize(partFile) >= 0;
}

// The transfer's length: a step for each part left and one for the rejoin header, one a day, the
// first today when it is due, else tomorrow.
void ReportTransferEnd(const HeaderPlan& plan) {
  const int32_t steps = (plan.PartsLeft ? plan.PartCount - plan.NextPart : 0) + 1;
  const int32_t first = plan.Due ? 0 : 1;
  Report("  ends: the rejoin header on " + DateInDays(first + steps - 1) + " at the soonest (" +
         Decimal(steps) + " step(s) left, one a day)");
}

// A staged header of this node's own.
void ReportStagedProgress(const HeaderPlan& plan) {
  if (plan.PartsLeft) {
    Report("  next: part " + Decimal(plan.NextPart + 1) + " of " + Decimal(plan.PartCount) + ", " +
           plan.NextPartFile +
           (PartFilePresent(plan.NextPartFile)
                ? ""
                : " (not found here: -r must run in the directory of the staged file)"));
  } else {
    Report("  next: the rejoin header (all " + Parts(plan.PartCount) + " sent)");
  }
  Report("  last step: " + DateText(plan.Month, plan.Day) +
         (plan.NextPart == 0 ? " (the set-up)" : ""));
  ReportTransferEnd(plan);
}

void ReportStepToday(const HeaderPlan& plan) {
  if (!plan.Due) {
    Report(
        Joined("  not due today: its last step was taken today; a -r on a later day takes "
               "the next"));
  } else if (plan.PartsLeft) {
    Report("  due today: the next -r sends part " + Decimal(plan.NextPart + 1));
  } else {
    Report(Joined("  due today: the next -r sends the rejoin header and ends the transfer"));
  }
}

// Days since 1 March of year 0 (the proleptic Gregorian calendar), for the difference of dates.
int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
  if (month < 3) --year;
  const int32_t shifted = (month + 9) % 12;  // March 0 to February 11
  return year * 365 + year / 4 - year / 100 + year / 400 + (shifted * 306 + 5) / 10 + day - 1;
}

// A staged transfer whose steps the relay tool refuses: since when, for how long, why, and what
// the operator can do.
void ReportStepFailure(const HeaderPlan& plan) {
  const StepFailure& failure = plan.Record.Failure;
  if (!failure.Failing) return;
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  const int32_t days =
      DayNumber(year, month, day) - DayNumber(failure.Year, failure.Month, failure.Day);
  const Joined since = days <= 0   ? Joined("today")
                       : days == 1 ? Joined("1 day")
                                   : Decimal(days) + " days";
  Report("  failing since " + DateText(failure.Month, failure.Day) + " (" + since +
         "): " + ShownSafely(failure.Why));
  Report("  fix: run parlowen-check, and see that node " + plan.Node +
         " is on the network; or end the transfer with parlowen-cancel " + plan.NameLine +
         " where it was set up");
}

void ReportStagedHeader(const HeaderPlan& plan, const ScanReach& reach) {
  if (plan.Action == ScanAction::kLeftAlone) {
    // Not this node's own: the scan reports it and goes on.
    ReportLeftAlone("staged header", plan.Header, plan.Why);
    return;
  }
  Report(HeaderFile(plan.Header) + ": staged transfer of " + plan.NameLine + " to node " +
         plan.Node + ", " + Decimal(plan.Size) + " bytes in " + Parts(plan.PartCount));
  ReportStagedProgress(plan);
  ReportStepFailure(plan);
  if (!plan.Reached) return;
  if (plan.Action == ScanAction::kStagedWaits) {
    Report("  waits: the next -r takes the step of " + reach.StagedFile +
           " and ends its scan here; this header and those after it wait for a later run");
  } else {
    ReportStepToday(plan);
  }
}

// The header's plan as the next receive run carries it out.
void ReportPlan(const HeaderPlan& plan, const ScanReach& reach) {
  if (plan.Kind == HeaderKind::kRejoin) {
    ReportRejoinHeader(plan);
  } else {
    ReportStagedHeader(plan, reach);
  }
  if (plan.Replaced) ReportStoppedTransfer(plan.Record);
  if (!plan.Reached) {
    Report("  the next -r does not reach it: its scan ends at " + HeaderFile(reach.EndHeader));
  }
}

// The records of this node's staged transfers in the current directory whose staged header is
// not in NsvDir: a transfer whose last step stopped between deleting the header and the record,
// or whose header was removed. No receive run acts on them; a new set-up of the file replaces
// the record. True when there was one.
bool ReportRecordsWithoutHeader() {
  bool any = false;
  DosSearchRec entry;
  for (bool found = FindEntry(Joined("*") + kRecordExtension, kAttrArchive, entry); found;
       found = FindNextEntry(entry)) {
    const Text<8> base = SplitPath(Joined(entry.Name)).Name;
    StagedRecord record;
    if (!FindStagedRecord(base, record)) continue;
    const Joined header = NsvHeaderPath(RunState.NsvDir, base);
    if (OrdinaryFileSize(header) >= 0) continue;
    Report(Joined(""));
    Report(base + kRecordExtension + ": record of this node's staged transfer of " +
           ShownSafely(record.NameLine) + " to node " + ShownSafely(record.Node));
    Report("  its staged header " + header +
           " is not there: -r does nothing with it; a new -p of the file replaces the record");
    any = true;
  }
  return any;
}

// The rejoin headers in the current directory of a file of their name whose staged header is
// not in NsvDir: left by a send, or an earlier version's last step, that was stopped after
// writing it. Nothing sends or removes them, and a new send of the file refuses them. True when
// there was one.
bool ReportRejoinHeadersHere() {
  if (DosSameDirectory(".", RunState.NsvDir.CStr())) return false;
  bool any = false;
  DosSearchRec entry;
  for (bool found = FindEntry(Joined("*") + kHeaderExtension, kAttrArchive, entry); found;
       found = FindNextEntry(entry)) {
    const Text<8> base = SplitPath(Joined(entry.Name)).Name;
    if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, base)) >= 0) continue;
    const bool rejoin = ReadHeaderKind(Joined(entry.Name)) == HeaderKind::kRejoin;
    const bool sized = rejoin && ReadRejoinSize();
    CloseHeader();
    if (!sized || !(SplitPath(Joined(RunState.FileName)).Name == base)) continue;
    Report(Joined(""));
    Report(base + kHeaderExtension + ": the rejoin header of " + ShownSafely(RunState.FileName) +
           ", " + Decimal(RunState.FileSize) + " bytes, in the current directory");
    Report(
        "  left by a send or a last step that was stopped: nothing sends it, and a new -s or -p "
        "of the file refuses it; delete it");
    any = true;
  }
  return any;
}

// The files of the parts' pattern NAME.0?? in NsvDir whose header NAME.HDR is not there, one
// block for each NAME, as for a header: the parts of a file whose header has not arrived yet (the
// last step of a staged transfer sends it after every part), or strays (a duplicate, a part of a
// transfer already joined). No run touches them until a header of their name comes.
void ReportPartsOfNoHeader(const Text<8>& base, const RejoinParts& parts, int files) {
  Report(Joined(""));
  Report(ShownSafely(base) + kHeaderExtension + ": not here, but " + Decimal(files) +
         (files == 1 ? " file " : " files ") + ShownSafely(base) + kPartPattern + " of its name");
  if (parts.Count > 0) {
    ReportPartList(Joined("  parts here:    "), parts, true);
  } else {
    Report(Joined("  parts here:    none of .000 to .099"));
  }
  Report(Joined("  waiting: -r joins them once the header comes; a stray stays until removed"));
}

// True when there was one.
bool ReportPartsWithoutHeader() {
  bool any = false;
  Text<8> base;
  RejoinParts parts{};
  int files = 0;
  DosSearchRec entry;
  for (bool found = FindEntry(RunState.NsvDir + "*" + kPartPattern, kAttrArchive, entry); found;
       found = FindNextEntry(entry)) {
    const PathParts name = SplitPath(Joined(entry.Name));
    if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, name.Name)) >= 0) continue;
    if (!(name.Name == base)) {
      if (files > 0) ReportPartsOfNoHeader(base, parts, files);
      base = name.Name;
      parts = RejoinParts{};
      files = 0;
    }
    ++files;
    any = true;
    const Text<4>& ext = name.Ext;
    if (ext.Length() == 4 && ext[2] >= '0' && ext[2] <= '9' && ext[3] >= '0' && ext[3] <= '9') {
      const int n = (ext[2] - '0') * 10 + (ext[3] - '0');
      parts.Here[n] = true;
      if (n + 1 > parts.Count) parts.Count = static_cast<int16_t>(n + 1);
    }
  }
  if (files > 0) ReportPartsOfNoHeader(base, parts, files);
  return any;
}

// What receive runs do with a waiting copy of part partName of base: a join of a file of that
// base name puts it back under that name once its header is gone and the name is free (the next
// run, when a join of it was stopped after its header went); a header it matches takes it back.
Joined WaitingPartFuture(const Text<8>& base, const Joined& partName) {
  if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, base)) >= 0) {
    return "-r puts it back as " + partName + " once " + ShownSafely(base) + kHeaderExtension +
           " is joined, or takes it back for a header it matches";
  }
  DosSearchRec entry;
  const bool nameFree =
      !FindEntry(RunState.NsvDir + partName, kAttrArchive | kAttrDirectory, entry);
  JoinNote note;
  ReadJoinNote(note);
  if (nameFree && note.Noted && SplitPath(Joined(note.File)).Name == base) {
    return "the next -r puts it back as " + partName + ", finishing the stopped join";
  }
  return "-r puts it back as " + partName + " after a later join of a file of its name" +
         (nameFree ? "" : " once that name is free") + ", or takes it back for a header it matches";
}

// One report line for the copy `name` of a part that a receive run keeps aside.
void ReportPartAside(const DosHostName name, const Text<8>& base, int part, AsideKind kind) {
  const Joined partName = base + PartExtension(part);
  if (kind == AsideKind::kFailed) {
    Report(ShownSafely(Joined(name)) + ": set aside by -r, a copy of part " + partName +
           " that did not match its check; -r takes it back only for a header it matches");
  } else {
    Report(ShownSafely(Joined(name)) + ": a part " + partName +
           " beyond the parts of a file joined here, waiting for its own header; " +
           WaitingPartFuture(base, partName));
  }
}

// The parts that receive runs keep aside under a name holding `mark` (".BAD": did not match
// their checks; ".WAIT": beyond the parts of a file joined here), read 64 names at a time from
// one pass over NsvDir. True when there was one; `any` says whether one was reported before.
bool ReportPartsAsideMarked(const char* mark, bool any) {
  constexpr int kBatch = 64;
  static DosHostName names[kBatch];
  DosHostName after = "";
  int count = 0;
  do {
    if (DosNextHostNames(RunState.NsvDir.CStr(), after, mark, names, kBatch, count) != kDosOk) {
      break;
    }
    for (int i = 0; i < count; ++i) {
      Text<8> base;
      int part = 0;
      AsideKind kind = AsideKind::kFailed;
      if (!IsSetAsideName(names[i], base, part, kind)) continue;
      if (!any) Report(Joined(""));
      ReportPartAside(names[i], base, part, kind);
      any = true;
    }
    if (count > 0) std::memcpy(after, names[count - 1], sizeof after);
  } while (count == kBatch);
  return any;
}

// The parts that receive runs keep aside: set aside for failing their checks, or waiting for
// their own header. True when there was one.
bool ReportSetAsideParts() {
  const bool failed = ReportPartsAsideMarked(".BAD", false);
  return ReportPartsAsideMarked(".WAIT", failed);
}

// The arrivals that recvzip.exe -i holds in NsvDir out of binkd's way while a different file has
// their name here. True when there was one.
bool ReportHeldArrivals() {
  constexpr int kBatch = 64;
  static DosHostName names[kBatch];
  bool any = false;
  DosHostName after = "";
  int count = 0;
  do {
    if (DosNextHostNames(RunState.NsvDir.CStr(), after, kHeldMark, names, kBatch, count) !=
        kDosOk) {
      break;
    }
    for (int i = 0; i < count; ++i) {
      Joined name;
      if (!IsHeldArrivalName(names[i], name)) continue;
      if (!any) Report(Joined(""));
      Report(ShownSafely(Joined(names[i])) + ": an arrival of " + name +
             " that recvzip.exe -i holds while a different " + name +
             " is here; its next run moves it in once the name is free");
      any = true;
    }
    if (count > 0) std::memcpy(after, names[count - 1], sizeof after);
  } while (count == kBatch);
  return any;
}

// The memory of the files joined here, when it holds any.
void ReportMemory() {
  const int remembered = CountRemembered();
  if (remembered == 0) return;
  Report(Joined(""));
  Report("remembered: " + Decimal(remembered) + (remembered == 1 ? " file" : " files") +
         " joined here, in " + RunState.NsvDir + kJoinedMemoryName +
         "; -r removes a second copy of their transfers (delete a line to have one joined again)");
}

// Where each transfer this node sent stands, by its record of them and the receipts.
Joined SentWords(const SentTransfer& entry) {
  switch (entry.State) {
    case SentState::kQueued:
      return "queued: a staged transfer under way, set up on " + StampWords(entry.SentDay);
    case SentState::kJoined:
      return "joined at the node on " + StampWords(entry.JoinedDay);
    case SentState::kCancelled:
      return "cancelled on " + StampWords(entry.SentDay) +
             " (parlowen-cancel); a request for it is refused";
    case SentState::kSent:
      break;
  }
  return "no word since " + StampWords(entry.SentDay);
}

void ReportSentTransfers() {
  static SentRecord record;
  ReadSentRecord(record);
  if (record.Count == 0) return;
  Report(Joined(""));
  Report("sent from this node: " + Decimal(record.Count) +
         (record.Count == 1 ? " transfer" : " transfers") + ", in " + RunState.NsvDir +
         kSentRecordName);
  for (int i = 0; i < record.Count; ++i) {
    const SentTransfer& entry = record.Entry[i];
    Report("  " + ShownSafely(entry.Path) + " to node " + entry.Node + " (transfer " +
           entry.Identity + ", " + Parts(entry.Parts) + "): " + SentWords(entry));
  }
}

// What the destination asked the senders of transfers still lacking parts.
Joined AskedWords(const AskedTransfer& entry) {
  if (entry.Parts == Joined(kJoinedMark)) {
    return "joined here on " + StampWords(entry.AskedDay) + " after " + Decimal(entry.Requests) +
           (entry.Requests == 1 ? " request" : " requests");
  }
  if (entry.Requests == 0) {
    return "waiting since " + StampWords(entry.FirstDay) +
           "; the first -r on a later day asks the sender for the parts it lacks";
  }
  const Joined asked = "asked for " + entry.Parts + " on " + StampWords(entry.AskedDay);
  if (entry.Requests >= kMostRequests) {
    return asked + "; gave up then, after " + Decimal(entry.Requests) +
           " requests (parlowen-resend at the sender is left)";
  }
  return asked + " (" + Decimal(entry.Requests) + " of " + Decimal(kMostRequests) +
         " requests; one a day while parts are lacking)";
}

// A transfer joined without a request: the memory keeps it only to count its receipts.
bool JoinedUnasked(const AskedTransfer& entry) {
  return entry.Parts == Joined(kJoinedMark) && entry.Requests == 0;
}

void ReportAskedTransfers() {
  static AskedMemory memory;
  ReadAskedMemory(memory);
  int shown = 0;
  for (int i = 0; i < memory.Count; ++i) {
    if (!JoinedUnasked(memory.Entry[i])) ++shown;
  }
  if (memory.Count == 0) return;
  if (shown == 0) {
    Report(Joined(""));
    Report("receipts sent: " + Decimal(memory.Count) +
           (memory.Count == 1 ? " transfer" : " transfers") +
           " joined here without a request, counted in " + RunState.NsvDir + kAskedMemoryName +
           " (" + Decimal(kMostReceipts) + " receipts at most for a transfer)");
    return;
  }
  Report(Joined(""));
  Report("asked of their senders: " + Decimal(shown) + (shown == 1 ? " transfer" : " transfers") +
         ", in " + RunState.NsvDir + kAskedMemoryName);
  for (int i = 0; i < memory.Count; ++i) {
    const AskedTransfer& entry = memory.Entry[i];
    if (JoinedUnasked(entry)) continue;
    Report("  " + ShownSafely(entry.File) + " from node " + Decimal(entry.From) + " (transfer " +
           entry.Identity + "): " + AskedWords(entry));
  }
}

// Receipts and requests that arrived and wait for the next -r, each by name.
void ReportArrivedReplies() {
  int count[2] = {0, 0};
  for (int request = 0; request < 2; ++request) {
    DosSearchRec found;
    const Joined pattern =
        RunState.NsvDir + "*" + (request == 1 ? kRequestExtension : kReceiptExtension);
    for (int result = DosFindFirst(pattern.CStr(), kAttrArchive, found); result == kDosOk;
         result = DosFindNext(found)) {
      if (!IsReplyName(Joined(found.Name), request == 1)) continue;
      if (count[0] + count[1] == 0) {
        Report(Joined(""));
        Report(Joined("replies arrived; the next -r takes them:"));
      }
      ++count[request];
      Report("  " + Joined(found.Name) + (request == 1 ? ": a request" : ": a receipt"));
    }
  }
}

// The replies -r refused, the last kMostDatedLinesKept, each with its day.
void ReportRefusedReplies() {
  static DatedLines refusals;
  ReadRefusals(refusals);
  if (refusals.Count == 0) return;
  Report(Joined(""));
  Report("refused replies: the last " + Decimal(refusals.Count) + ", in " + RunState.NsvDir +
         kRefusedRepliesName);
  for (int i = 0; i < refusals.Count; ++i) Report("  " + ShownSafely(refusals.Line[i]));
}

// What the loop of replies did not get out, the last kMostDatedLinesKept, each with its day.
void ReportUnsentReplies() {
  static DatedLines unsent;
  ReadUnsent(unsent);
  if (unsent.Count == 0) return;
  Report(Joined(""));
  Report("replies not sent: the last " + Decimal(unsent.Count) + ", in " + RunState.NsvDir +
         kUnsentRepliesName +
         " (a request goes again at the next -r; parlowen-check checks the relay tool's set-up)");
  for (int i = 0; i < unsent.Count; ++i) Report("  " + ShownSafely(unsent.Line[i]));
}

// The whole sends of this node that stopped after their header went, as the note keeps them.
bool ReportStoppedSends() {
  static NotedSend sends[kMostNotedSends];
  const int count = ReadNotedSends(RunState.NsvDir, sends);
  for (int n = 0; n < count; ++n) {
    Report(Joined(""));
    Report("stopped send: " + sends[n].NameLine + " to node " + sends[n].Node + " on " +
           NotedSendDay(sends[n]) + " (transfer " + sends[n].Identity + "), noted in " +
           RunState.NsvDir + kSendNoteName);
    Report(
        Joined("  fix: run the same -s again: it sends the file as the same transfer, so the "
               "header still on its way is removed at the destination"));
  }
  return count > 0;
}

void ReportNsvDir() {
  SearchFirst(RunState.NsvDir + "*" + kHeaderExtension, kAttrArchive);
  const bool noHeader =
      RunState.DosStatus == kDosFileNotFound || RunState.DosStatus == kDosNoMoreFiles;
  if (!noHeader && RunState.DosStatus != 0) {
    ConsoleLine(RunState.DosStatus == kDosPathNotFound
                    ? "parlowen-status: the NSV directory " + RunState.NsvDir +
                          " does not exist: check line 4 of block " +
                          NumberToText(ConfigBlock(), 6) + " of " + RunState.ConfigPath + "."
                    : "parlowen-status: cannot read the NSV directory " + RunState.NsvDir +
                          DosErrorSuffix(RunState.DosStatus));
    DosExit(1);
  }
  Report("NSV directory " + RunState.NsvDir + " (network " + Decimal(RunState.NetNum) + ") on " +
         DateText(RunState.TodayMonth, RunState.TodayDay));
  ScanReach reach;
  StartScan(reach);
  if (reach.Interrupted.LockFileTaken) {
    Report(Joined(""));
    Report("-r refuses to run: its lock file " + LockFilePath() +
           " is not an ordinary file (a link or a directory is in its place); remove it");
  }
  HeaderPlan plan;
  while (RunState.DosStatus == 0) {
    Report(Joined(""));
    PlanHeader(FoundBaseName(), reach, plan);
    ReportPlan(plan, reach);
    SearchNext();
  }
  const bool records = ReportRecordsWithoutHeader();
  const bool headersHere = ReportRejoinHeadersHere();
  const bool partsAlone = ReportPartsWithoutHeader();
  const bool setAside = ReportSetAsideParts();
  const bool held = ReportHeldArrivals();
  const bool stoppedSends = ReportStoppedSends();
  if (!records && !headersHere && !partsAlone && !setAside && !held && !stoppedSends && noHeader) {
    Report(Joined(""));
    Report(Joined("nothing waiting"));
  }
  ReportMemory();
  ReportSentTransfers();
  ReportArrivedReplies();
  ReportRefusedReplies();
  ReportUnsentReplies();
  ReportAskedTransfers();
}

}  // namespace

Joined DateText(int32_t month, int32_t day) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  if (month < 1 || month > 12 || day < 1 || day > 31) {
    return "month " + Decimal(month) + ", day " + Decimal(day);
  }
  return Decimal(day) + " " + kMonths[month - 1];
}

Joined PartRun(int first, int last) {
  Joined run = PartExtension(first);
  if (last > first) run.Append(("-" + PartExtension(last)).CStr());
  return run;
}

int StatusMain() {
  if (AnswerHostOption("parlowen-status", kHelp)) return 0;
  char word[256];
  if (DosParamCount() > 0 && DosParamStr(1, word, sizeof word) > 0 && IsUnknownLongOption(word)) {
    return RefuseUnknownOption("parlowen-status", word);
  }
  if (DosParamCount() != 0) {
    ConsoleLine(Joined("parlowen-status takes no words; see parlowen-status --help."));
    return 1;
  }
  KeepToday();
  ReadRelayConfigQuietly();
  ReportNsvDir();
  return 0;
}
