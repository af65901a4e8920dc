// The rejoin branch of the receive scan. The parts of a file arrive one by one, in any order,
// and a header can arrive before them; so the file is joined only when every part is in NsvDir
// with its size, and the parts and the header are deleted only when the joined file has the
// announced size. Until then nothing is touched, and a later run tries again.
//
// What arrives may be forged, or clash with what is there: a header is joined only when it is
// named after the file it announces, a file of that name already in NsvDir is never written
// over, and a join that fails deletes only what its own copy made.
#include "receive/rejoin.h"

#include <cstdint>

#include "core/console.h"
#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_reader.h"
#include "files/part_census.h"
#include "files/received_names.h"
#include "receive/receive_scan.h"
#include "relay/run_command.h"

namespace {

Joined AnnouncedName() {
  return RunState.NamePart + RunState.ExtPart;
}

Joined Decimal(int32_t value) {
  return NumberToText(value, 11);
}

Joined PartInNsvDir(int n) {
  return RunState.NsvDir + RunState.NamePart + PartExtension(n);
}

bool SizeJoinable() {
  if (JoinableSize(RunState.FileSize)) return true;
  SayLine(AnnouncedName() + " cannot be joined: a size of " + Decimal(RunState.FileSize) +
          " bytes is not 1 to " + Decimal(kMostParts) + " parts.");
  return false;
}

// True when the parts 0 to count - 1 are in NsvDir with their sizes and no other file matches
// the pattern that the copy joins; otherwise says why the file waits.
bool EveryPartHere() {
  const PartCensus census = TakePartCensus();
  const int count = census.Count;
  if (census.Present < count) {
    SayLine("Waiting for parts of " + AnnouncedName() + ": " + Decimal(census.Present) + " of " +
            Decimal(count) + " here.");
    return false;
  }
  if (census.WrongPart >= 0) {
    SayLine("Part " + RunState.NamePart + PartExtension(census.WrongPart) + " has " +
            DecimalText(census.WrongSize) + " bytes, not " +
            Decimal(ExpectedPartSize(census.WrongPart, count, RunState.FileSize)) + ": " +
            AnnouncedName() + " is not joined.");
    return false;
  }
  // Which of two twins the copy would take is the host's choice.
  if (!census.Twin.Empty()) {
    SayLine("Part " + census.Twin + " has a twin in another letter case: " + AnnouncedName() +
            " is not joined.");
    return false;
  }
  if (census.Matching != count) {
    SayLine("Found " + Decimal(census.Matching) + " files " + RunState.NamePart + kPartPattern +
            " for " + Decimal(count) + " parts: " + AnnouncedName() + " is not joined.");
    return false;
  }
  return true;
}

// The file is whole, but a part or the header that del could not remove (a read-only file) would
// stop the next file of that name from being joined, or have this one joined again: each is
// named, so the operator can remove it.
void NameWhatWasNotDeleted() {
  DosSearchRec part;
  for (bool found =
           FindEntry(RunState.NsvDir + RunState.NamePart + kPartPattern, kAttrArchive, part);
       found; found = FindNextEntry(part)) {
    SayLine(AnnouncedName() + " is joined, but its part " + RunState.NsvDir + part.Name +
            " could not be deleted: delete it by hand.");
  }
  if (SizeOnDisk(NsvHeaderPath()) >= 0) {
    SayLine(AnnouncedName() + " is joined, but its header " + NsvHeaderPath() +
            " could not be deleted: delete it by hand.");
  }
}

Joined JoinedFile() {
  return RunState.NsvDir + RunState.NamePart + RunState.ExtPart;
}

// A file of the announced name already in NsvDir (an earlier transfer of that name, or the
// operator's) would be written over by the copy: the parts wait until it has gone.
bool JoinedFileInTheWay() {
  if (SizeOnDisk(JoinedFile()) < 0) return false;
  SayLine(AnnouncedName() + " is already in " + RunState.NsvDir +
          ": move it away; the parts wait.");
  return true;
}

bool PartsAndHeaderStillHere(int count) {
  for (int n = 0; n < count; ++n) {
    if (SizeOnDisk(PartInNsvDir(n)) < 0) return false;
  }
  return SizeOnDisk(NsvHeaderPath()) >= 0;
}

void JoinAndDeleteParts(int count) {
  const Joined joined = JoinedFile();
  RunCommand("/c copy " + RunState.NsvDir + RunState.NamePart + kPartPattern + "/b " + joined +
             ">NUL");
  const bool copied = CommandSucceeded();
  const int64_t size = SizeOnDisk(joined);
  if (copied && size == RunState.FileSize) {
    RunCommand("/c del " + RunState.NsvDir + RunState.NamePart + kPartPattern + ">NUL");
    RunCommand("/c del " + NsvHeaderPath() + ">NUL");
    NameWhatWasNotDeleted();
    return;
  }
  // The name was free before the copy, and the interpreter's copy leaves its target as it was
  // when it fails: only a copy that succeeded made the file now under the name, and a short one
  // must not look like the whole file. After a failed copy, a file there is not this join's
  // (another run's, say), and it stays.
  if (copied && size >= 0) RunCommand("/c del " + joined + ">NUL");
  if (PartsAndHeaderStillHere(count)) {
    SayLine("Joining " + AnnouncedName() + " failed: its parts and header are kept.");
  } else {
    SayLine("Joining " + AnnouncedName() + " failed: its parts or header went away while it ran.");
  }
}

}  // namespace

void RejoinAnnouncedFile(const Text<8>& headerName) {
  SayLine("File Name is " + ShownSafely(RunState.FileName));
  const bool sizeIsNumber = ReadRejoinSize();
  if (const char* fault = RejoinHeaderFault(headerName, sizeIsNumber)) {
    SayHeaderLeftAlone("Header ", headerName, fault);
    return;
  }
  if (!SizeJoinable()) return;
  if (JoinedFileInTheWay()) return;
  const int count = PartCountFor(RunState.FileSize);
  if (!EveryPartHere()) return;
  // The header is read; it is closed before the interpreter deletes it (a file deleted while
  // open stays listed on Windows until it is closed).
  CloseHeader();
  JoinAndDeleteParts(count);
}
