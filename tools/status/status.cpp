#include "status/status.h"

#include "common/relay_block.h"
#include "common/tool_io.h"
#include "core/console.h"
#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_reader.h"
#include "files/part_census.h"
#include "files/received_names.h"
#include "files/staged_header.h"
#include "files/staged_record.h"
#include "platform/dos.h"

namespace {

constexpr const char* kUsage =
    "Usage: parlowen-status (no words): where each transfer of this node stands, read from the\r\n"
    "NSV directory of the relay configuration and the staged transfers' records in the current\r\n"
    "directory. Run it where parlowen -r runs, with the same environment.\r\n";

void Line(const Joined& text) {
  StdoutText(text + "\r\n");
}

Joined Decimal(int64_t value) {
  return DecimalText(value);
}

Joined HeaderFile(const Text<8>& headerName) {
  return headerName + kHeaderExtension;
}

void SayLeftAlone(const Text<8>& headerName, const Joined& reason) {
  Line("Left alone: " + HeaderFile(headerName) + ": " + reason + ".");
}

// A rejoin header: the parts of its file in NsvDir, as parlowen -r counts them.
void ReportRejoin(const Text<8>& headerName) {
  const bool sizeIsNumber = ReadRejoinSize();
  CloseHeader();
  if (const char* fault = RejoinHeaderFault(headerName, sizeIsNumber)) {
    SayLeftAlone(headerName, Joined(fault));
    return;
  }
  const Joined file = RunState.NamePart + RunState.ExtPart;
  if (!JoinableSize(RunState.FileSize)) {
    SayLeftAlone(headerName, file + " cannot be joined: a size of " + Decimal(RunState.FileSize) +
                                 " bytes is not 1 to " + Decimal(kMostParts) + " parts");
    return;
  }
  if (SizeOnDisk(RunState.NsvDir + file) >= 0) {
    Line("Join " + file + " (" + HeaderFile(headerName) + "): " + file + " is already in " +
         RunState.NsvDir + ": move it away; the parts wait.");
    return;
  }
  const PartCensus census = TakePartCensus();
  Joined line = "Join " + file + " (" + HeaderFile(headerName) +
                "): " + Decimal(RunState.FileSize) + " bytes, " + Decimal(census.Count) +
                " parts, " + Decimal(census.Present) + " here, " +
                Decimal(census.Count - census.Present) + " missing";
  if (census.Present < census.Count) {
    line.Append(" (the first " + RunState.NamePart + PartExtension(census.FirstMissing) +
                "): waiting.");
  } else if (census.WrongPart >= 0) {
    line.Append(": not joined: part " + RunState.NamePart + PartExtension(census.WrongPart) +
                " has " + Decimal(census.WrongSize) + " bytes, not " +
                Decimal(ExpectedPartSize(census.WrongPart, census.Count, RunState.FileSize)) + ".");
  } else if (!census.Twin.Empty()) {
    line.Append(": not joined: part " + census.Twin + " has a twin in another letter case.");
  } else if (!CensusComplete(census)) {
    line.Append(": not joined: " + Decimal(census.Matching) + " files " + RunState.NamePart +
                kPartPattern + " for " + Decimal(census.Count) + " parts.");
  } else {
    line.Append(": complete, the next parlowen -r joins it.");
  }
  Line(line);
}

Joined TwoDigits(int value) {
  Joined text = Decimal(value);
  return text.Length() < 2 ? "0" + text : text;
}

// A staged header: this node's transfer when its record lies here and matches.
void ReportStaged(const Text<8>& headerName, bool& ownSeen) {
  const char* badLine = ReadStagedFields();
  CloseHeader();
  if (badLine != nullptr) {
    SayLeftAlone(headerName, Joined("staged header: its ") + badLine + " line is not a number");
    return;
  }
  if (const char* fault = StagedHeaderFault(headerName)) {
    SayLeftAlone(headerName, Joined("staged header: ") + fault);
    return;
  }
  StagedRecord record;
  if (!FindStagedRecord(headerName, record)) {
    SayLeftAlone(headerName, Joined("staged header: this node did not set it up (no record ") +
                                 headerName + kRecordExtension + " here)");
    return;
  }
  if (!StagedRecordMatches(record)) {
    Line("Stopped: staged transfer of " + ShownSafely(record.NameLine) + ": its header " +
         HeaderFile(headerName) + " was replaced by an arrival.");
    return;
  }
  const int count = PartCountFor(RunState.FileSize);
  Joined line = "Staged " + ShownSafely(RunState.FileName) + " to node " + RunState.StagedNode +
                " (" + HeaderFile(headerName) + "): ";
  if (RunState.NextPart < count) {
    line.Append("next part " + Decimal(RunState.NextPart + 1) + " of " + Decimal(count));
  } else {
    line.Append("all " + Decimal(count) + " parts sent, the rejoin header next");
  }
  line.Append(", last step on " + TwoDigits(RunState.StagedMonth) + "-" +
              TwoDigits(RunState.StagedDay));
  if (ownSeen) {
    line.Append(": waits until the staged transfer before it has ended.");
  } else if (StagedStepDue()) {
    line.Append(": a step is due today.");
  } else {
    line.Append(": no step due today.");
  }
  ownSeen = true;
  Line(line);
}

// The base name of the header the latest search found.
Text<8> HeaderNameOf(const DosSearchRec& entry) {
  Text<67> dirPart;
  Text<8> namePart;
  Text<4> extPart;
  SplitPath(Joined(entry.Name), dirPart, namePart, extPart);
  return namePart;
}

bool TakeNsvDir() {
  RelayBlock block;
  Joined error;
  if (!ReadRelayBlock(block, error)) {
    ConsoleLine("parlowen-status: " + error);
    return false;
  }
  if (block.NsvDir.Length() > Text<30>::kCapacity) {
    ConsoleLine("parlowen-status: Relay directory too long (at most 29 characters): " +
                block.NsvDir);
    return false;
  }
  RunState.NsvDir = Text<30>(block.NsvDir);
  return true;
}

void TakeToday() {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  RunState.TodayMonth = month;
  RunState.TodayDay = day;
}

}  // namespace

int StatusMain() {
  if (AnswerHostOption("parlowen-status", kUsage)) return 0;
  if (!TakeNsvDir()) return 1;
  TakeToday();
  Line("NSV directory " + RunState.NsvDir);
  bool any = false;
  bool ownSeen = false;
  DosSearchRec entry;
  for (bool found = FindEntry(RunState.NsvDir + "*" + kHeaderExtension, kAttrArchive, entry); found;
       found = FindNextEntry(entry)) {
    any = true;
    const Text<8> headerName = HeaderNameOf(entry);
    // The search goes on from the name found, so reading the header in between is safe.
    if (ReadHeaderKind(RunState.NsvDir + entry.Name) == HeaderKind::kStaged) {
      ReportStaged(headerName, ownSeen);
    } else {
      ReportRejoin(headerName);
    }
  }
  if (!any) Line(Joined("nothing waiting"));
  return 0;
}
