// The rejoin branch of the receive scan. The parts of a file arrive one by one, in any order,
// and a header can arrive before them; so the file is joined only when every part is in NsvDir
// with its size, and the parts and the header are deleted only when the joined file has the
// announced size. Until then nothing is touched, and a later run tries again.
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

// The size of the ordinary file of that name, or -1 when there is none.
int32_t SizeOnDisk(const Joined& path) {
  DosSearchRec entry;
  return FindEntry(path, kAttrArchive, entry) ? entry.Size : -1;
}

int MatchingFiles(const Joined& pattern) {
  int count = 0;
  DosSearchRec entry;
  for (bool found = FindEntry(pattern, kAttrArchive, entry); found; found = FindNextEntry(entry)) {
    ++count;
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
  int32_t wrongSize = 0;
  for (int n = 0; n < count; ++n) {
    int32_t size = SizeOnDisk(PartInNsvDir(n));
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
    SayLine("Part " + RunState.NamePart + PartExtension(wrongPart) + " has " + Decimal(wrongSize) +
            " bytes, not " + Decimal(ExpectedPartSize(wrongPart, count, RunState.FileSize)) + ": " +
            AnnouncedName() + " is not joined.");
    return false;
  }
  int matching = MatchingFiles(RunState.NsvDir + RunState.NamePart + kPartPattern);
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

void JoinAndDeleteParts() {
  Joined joined = RunState.NsvDir + RunState.NamePart + RunState.ExtPart;
  bool wasThere = SizeOnDisk(joined) >= 0;
  RunCommand("/c copy " + RunState.NsvDir + RunState.NamePart + kPartPattern + "/b " + joined +
             ">NUL");
  bool copied = CommandSucceeded();
  int32_t size = SizeOnDisk(joined);
  if (copied && size == RunState.FileSize) {
    RunCommand("/c del " + RunState.NsvDir + RunState.NamePart + kPartPattern + ">NUL");
    RunCommand("/c del " + NsvHeaderPath() + ">NUL");
    NameWhatWasNotDeleted();
    return;
  }
  // A copy that failed leaves a file that was there before as it was; anything else under the
  // name is what the copy made, and it must not look like the whole file.
  if (size >= 0 && (copied || !wasThere)) RunCommand("/c del " + joined + ">NUL");
  SayLine("Joining " + AnnouncedName() + " failed: its parts and header are kept.");
}

}  // namespace

void RejoinAnnouncedFile(const Text<8>& headerName) {
  SayLine("File Name is " + RunState.FileName);
  ReadRejoinSize();
  if (const char* fault = RejoinHeaderFault()) {
    SayHeaderLeftAlone("Header ", headerName, fault);
    return;
  }
  if (!SizeJoinable()) return;
  if (!EveryPartHere(PartCountFor(RunState.FileSize))) return;
  // The header is read; it is closed before the interpreter deletes it (a file deleted while
  // open stays listed on Windows until it is closed).
  CloseHeader();
  JoinAndDeleteParts();
}
