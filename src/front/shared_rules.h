// The rules that every Part shares: numbers and text, line reading on InFile, the environment,
// the directory search, the path rule, the part-count rule and the part-file name rule.
#pragma once

#include <cstdint>

#include "front/run_state.h"
#include "front/text.h"

// Plain decimal of any 64-bit number, a minus sign for a negative value, never cut: numbers
// written to the console or a file, and file sizes beyond 32 bits.
Joined DecimalText(int64_t value);
// Number-to-text rule: plain decimal, cut to the first `capacity` characters (at most 255).
Joined NumberToText(int32_t value, int capacity);

// Text-to-number rule: gives the value, and in code 0 or the position of the first character
// rejected (the length plus 1 when the text ends before a digit).
int32_t TextToNumber(const Joined& text, int16_t& code);

// Line-reading rules, on RunState.InFile. ReadTextLine keeps the first `capacity` characters of
// the line (at most 255). ReadNumberLine leaves 106 pending in IoResult for a word that is not
// a number; the caller's CheckIo then stops the program.
Joined ReadTextLine(int capacity);
int32_t ReadNumberLine();
void SkipLine();

// Environment rule: the value of the first entry whose name, in capitals, matches.
Text<255> EnvironmentValue(const char* name);

// Directory search: fills RunState.Found on success and sets RunState.DosStatus.
void SearchFirst(const Joined& pattern, uint8_t attribute);
void SearchNext();

// Path rule.
Joined ExpandPath(const Joined& name);
void SplitPath(const Joined& path, Text<67>& dirPart, Text<8>& namePart, Text<4>& extPart);
void SetPathParts(const Joined& name);

// Part-count rule.
int16_t PartCountFor(int32_t size);
// Part-file name rule for part n (0 to 99): DirPart + NamePart + ".00n" or ".0nn"; sets PartText.
Joined PartFileName(int n);
