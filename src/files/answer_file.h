// The answer file "Send.HDR", written through RunState.OutFile.
#pragma once

#include "core/text.h"

// The answers to Split: "y", the file's full path, the part size in kilobytes ("30",
// SplitPartSizeAnswer).
void WriteSplitAnswers(const Joined& fullPath);
// The answer to the relay tool's mail command: "s".
void WriteMailAnswer();
