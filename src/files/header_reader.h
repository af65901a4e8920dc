// Reading a header found in NsvDir, through RunState.InFile; every operation on the channel is
// followed by CheckIo.
#pragma once

#include "core/text.h"

enum class HeaderKind { kRejoin, kStaged };

// Opens the header and reads line 1 into FileName; staged when it is exactly "30k Part Transfer".
HeaderKind ReadHeaderKind(const Joined& path);
// Line 2 into FileSize.
void ReadRejoinSize();
// Lines 2 to 7 into FileName, FileSize, NextPart, StagedNode, StagedMonth, StagedDay.
void ReadStagedFields();
void CloseHeader();
