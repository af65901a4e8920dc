// Console writes. Each write is followed by CheckIo at the caller's place, so a failing console
// stops the program with the run-time error line naming the line that wrote.
#pragma once

#include <cstdint>
#include <source_location>

#include "core/text.h"

void ClearScreen(std::source_location where = std::source_location::current());
// Writes a text at the cursor, without a line end.
void Say(const Joined& text, std::source_location where = std::source_location::current());
// Writes a number in plain decimal, without a line end.
void SayNumber(int32_t value, std::source_location where = std::source_location::current());
// Ends the line: CR LF.
void SayLineEnd(std::source_location where = std::source_location::current());
// A whole line: the text (one write) and the line end (another).
void SayLine(const Joined& text, std::source_location where = std::source_location::current());
// Whether the console is in the middle of a line: something has been written since the last
// line end.
bool ConsoleMidLine();

// The text with every control byte (0 to 31, 127 and 128 to 159) shown as '?': a text read from
// a received file is shown this way, so that it can never drive the operator's terminal.
Joined ShownSafely(const Joined& text);
