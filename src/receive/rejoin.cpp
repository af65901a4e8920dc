// The rejoin branch of the receive scan. The parts of a file arrive one by one, in any order,
// and a header can arrive before them; so the file is joined only when every part is in NsvDir
// with its size, and the parts and the header are deleted only when the joined file has the
// announced size. Until then nothing is touched, and a later run tries again.
#include <cstdint>

#include "files/transfer_files.h"
#include "front/console.h"
#include "front/run_state.h"
#include "front/shared_rules.h"
#include "receive/receive_steps.h"
#include "receive/received_names.h"
#include "relay/run_command.h"

namespace {

// The extensions of the part files, as the copy and the deletion match them (written in two
// pieces so that no trigraph forms).
constexpr char kPartPattern[] =
    ".0?"
    "?";

// The part-file names cover parts 0 to 99.
constexpr int32_t kLargestJoinableSize = 100 * PartSize;

Joined AnnouncedName() {
  return RunState.NamePart + RunState.ExtPart;
}

Joined Decimal(int32_t value) {
  return NumberToText(value, 11);
}

// ".000" to ".099", as the part-file name rule names part n.
Joined PartExtension(int n) {
  return Joined(n < 10 ? ".00" : ".0") + NumberToText(n, 3);
}

Joined PartInNsvDir(int n) {
  return RunState.NsvDir + RunState.NamePart + PartExtension(n);
}

// Every part holds 30720 bytes but the last, which holds the rest.
int32_t ExpectedPartSize(int n, int count) {
  return n < count - 1 ? PartSize : RunState.FileSize - (count - 1) * PartSize;
}

// The size of the ordinary file of that name, or -1 when there is none.
int32_t SizeOnDisk(const Joined& path) {
  SearchFirst(path, kAttrArchive);
  return RunState.DosStatus == 0 ? RunState.Found.Size : -1;
}

int MatchingFiles(const Joined& pattern) {
  int count = 0;
  SearchFirst(pattern, kAttrArchive);
  while (RunState.DosStatus == 0) {
    ++count;
    SearchNext();
  }
  return count;
}

bool SizeJoinable() {
  if (RunState.FileSize >= 1 && RunState.FileSize <= kLargestJoinableSize) return true;
  SayLine(AnnouncedName() + " cannot be joined: a size of " + Decimal(RunState.FileSize) +
          " bytes is not 1 to 100 parts.");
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
    if (wrongPart < 0 && size != ExpectedPartSize(n, count)) {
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
            " bytes, not " + Decimal(ExpectedPartSize(wrongPart, count)) + ": " + AnnouncedName() +
            " is not joined.");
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

void JoinAndDeleteParts() {
  Joined joined = RunState.NsvDir + RunState.NamePart + RunState.ExtPart;
  bool wasThere = SizeOnDisk(joined) >= 0;
  RunCommand("/c copy " + RunState.NsvDir + RunState.NamePart + kPartPattern + "/b " + joined +
             ">NUL");
  bool copied = CommandSucceeded();
  int32_t size = SizeOnDisk(joined);
  if (copied && size == RunState.FileSize) {
    RunCommand("/c del " + RunState.NsvDir + RunState.NamePart + kPartPattern + ">NUL");
    RunCommand("/c del " + RunState.NsvDir + RunState.NamePart + ".HDR>NUL");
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
  const char* fault = NameLineFault(RunState.FileName);
  if (fault == nullptr) {
    SetPathParts(RunState.FileName);
    if (!PathPartsNameTheFile(RunState.FileName)) {
      fault = "the current directory is too long to name the file";
    }
  }
  if (fault != nullptr) {
    SayHeaderLeftAlone("Header ", headerName, fault);
    return;
  }
  if (!SizeJoinable()) return;
  if (!EveryPartHere(PartCountFor(RunState.FileSize))) return;
  JoinAndDeleteParts();
}
