// Reading a header found in NsvDir, through RunState.InFile; every operation on the channel is
// followed by CheckIo.
#pragma once

#include "core/text.h"

enum class HeaderKind { kRejoin, kStaged };

// Opens the header and reads line 1 into FileName; staged when it is exactly "30k Part Transfer".
HeaderKind ReadHeaderKind(const Joined& path);
// Line 2 into FileSize. False when the line is not a number: a header from the network may hold
// anything, and one bad header must not stop the scan; any other failure stops the program.
bool ReadRejoinSize();
// Lines 2 to 7 into FileName, FileSize, NextPart, StagedNode, StagedMonth, StagedDay. nullptr,
// or the name of the first number line that is not a number ("size", "next-part", "month",
// "day"); the fields after it are not read.
const char* ReadStagedFields();
void CloseHeader();
