// The line-reading rules, on RunState.InFile.
#pragma once

#include <cstdint>

#include "core/text.h"

// Keeps the first `capacity` characters of the line (at most 255) and passes its end.
Joined ReadTextLine(int capacity);
// Leaves 106 pending in IoResult for a word that is not a number; the caller's CheckIo then
// stops the program.
int32_t ReadNumberLine();
void SkipLine();

struct TextFile;
// The same rules on a channel of the caller's own (a tool's), so that RunState is not touched.
Joined ReadTextLineFrom(TextFile& file, int capacity);
void SkipLineOf(TextFile& file);
