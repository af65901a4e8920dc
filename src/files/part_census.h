// What lies in NsvDir of the parts of an announced file: the judgement the receive run joins by,
// also for a tool that only reports. Nothing here writes to the console or changes a file.
#pragma once

#include <cstdint>

#include "core/text.h"

// The whole size of the ordinary file of that name, or -1 when there is none.
int64_t SizeOnDisk(const Joined& path);

// A size a transfer can carry: 1 to 100 parts.
bool JoinableSize(int32_t size);

// The parts of the file of NamePart and FileSize in NsvDir.
struct PartCensus {
  int Count = 0;          // the parts the file is cut into
  int Present = 0;        // of them, in NsvDir
  int FirstMissing = -1;  // the first part not there, or -1
  int WrongPart = -1;     // the first part there with another size, or -1
  int64_t WrongSize = 0;  // its size
  int Matching = 0;       // the files that NAME.0?? matches in NsvDir (each DOS name once),
                          // counted once all are there with their sizes
  Text<12> Twin;          // then the first of them with a twin in another letter case, if any
};
PartCensus TakePartCensus();
// Whether the census lets the file be joined: every part there with its size, no twin, and no
// other file matched by the pattern the copy joins.
bool CensusComplete(const PartCensus& census);
