// The parts of an announced file in NsvDir, counted as the receive run joins them.
#include "files/part_census.h"

#include "core/directory_search.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

Joined PartInNsvDir(int n) {
  return RunState.NsvDir + RunState.NamePart + PartExtension(n);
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

}  // namespace

int64_t SizeOnDisk(const Joined& path) {
  DosSearchRec entry;
  return FindEntry(path, kAttrArchive, entry) ? entry.FullSize : -1;
}

bool JoinableSize(int32_t size) {
  return size >= 1 && size <= kLargestFile;
}

PartCensus TakePartCensus() {
  PartCensus census;
  census.Count = PartCountFor(RunState.FileSize);
  for (int n = 0; n < census.Count; ++n) {
    const int64_t size = SizeOnDisk(PartInNsvDir(n));
    if (size < 0) {
      if (census.FirstMissing < 0) census.FirstMissing = n;
      continue;
    }
    ++census.Present;
    if (census.WrongPart < 0 && size != ExpectedPartSize(n, census.Count, RunState.FileSize)) {
      census.WrongPart = n;
      census.WrongSize = size;
    }
  }
  if (census.Present == census.Count && census.WrongPart < 0) {
    census.Matching =
        MatchingFiles(RunState.NsvDir + RunState.NamePart + kPartPattern, census.Twin);
  }
  return census;
}

bool CensusComplete(const PartCensus& census) {
  return census.Present == census.Count && census.WrongPart < 0 && census.Twin.Empty() &&
         census.Matching == census.Count;
}
