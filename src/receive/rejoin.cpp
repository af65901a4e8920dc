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

// The whole size of the ordinary file of that name, or -1 when there is none.
int64_t SizeOnDisk(const Joined& path) {
  DosSearchRec entry;
  return FindEntry(path, kAttrArchive, entry) ? entry.FullSize : -1;
}

// How many files match the pattern, each DOS name once; twin gets the first name that has a
// twin in other letter case (empty when none has).
int MatchingFiles(const Joined& pattern, Text<12>& twin) {
  int count = 0;
  twin.Clear();
  DosSearchRec entry;
  for (bool found = FindEntry(pattern, kAttrArchive, entry); found; found = FindNextEntry(entry)) {
    ++count;
    if (entry.Twin && twin.Empty()) twin = entry.Name;
  }
  return count;
}

bool SizeJoinable() {
  if (RunState.FileSize >= 1 && RunState.FileSize <= kLargestFile) return true;
  SayLine(AnnouncedName() + " cannot be joined: a size of " + Decimal(RunState.FileSize) +
          " bytes is not 1 to " + Decimal(kMostParts) + " parts.");
  return false;
}

// True when the parts 0 to count - 1 are in NsvDir with their sizes and no other file matches
// the pattern that the copy joins; otherwise says why the file waits.
bool EveryPartHere(int count) {
  int present = 0;
  int wrongPart = -1;
  int64_t wrongSize = 0;
  for (int n = 0; n < count; ++n) {
    int64_t size = SizeOnDisk(PartInNsvDir(n));
    if (size < 0) continue;
    ++present;
    if (wrongPart < 0 && size != ExpectedPartSize(n, count, RunState.FileSize)) {
      wrongPart = n;
      wrongSize = size;
    }
  }
  if (present < count) {
    SayLine("Waiting for parts of " + AnnouncedName() + ": " + Decimal(present) + " of " +
            Decimal(count) + " here.");
    return false;
  }
  if (wrongPart >= 0) {
    SayLine("Part " + RunState.NamePart + PartExtension(wrongPart) + " has " +
            DecimalText(wrongSize) + " bytes, not " +
            Decimal(ExpectedPartSize(wrongPart, count, RunState.FileSize)) + ": " +
            AnnouncedName() + " is not joined.");
    return false;
  }
  Text<12> twin;
  int matching = MatchingFiles(RunState.NsvDir + RunState.NamePart + kPartPattern, twin);
  // Which of two twins the copy would take is the host's choice.
  if (!twin.Empty()) {
    SayLine("Part " + twin + " has a twin in another letter case: " + AnnouncedName() +
            " is not joined.");
    return false;
  }
  if (matching != count) {
    SayLine("Found " + Decimal(matching) + " files " + RunState.NamePart + kPartPattern + " for " +
            Decimal(count) + " parts: " + AnnouncedName() + " is not joined.");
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
  if (!EveryPartHere(count)) return;
  // The header is read; it is closed before the interpreter deletes it (a file deleted while
  // open stays listed on Windows until it is closed).
  CloseHeader();
  JoinAndDeleteParts(count);
}
