// What the stand-in tools share: their console and standard-output messages, reading an answer
// line from standard input, and measuring a file.
#pragma once

#include <cstdint>

#include "core/text.h"

// " (DOS error N)", to close a message about a failed DOS service.
Joined DosErrorSuffix(int code);
// A whole line on the console (standard error), CR LF added.
void ConsoleLine(const Joined& text);
// Text on standard output, as it stands.
void StdoutText(const Joined& text);
// Reads one answer line from standard input (CR and LF taken off); false at its end.
bool ReadAnswer(Joined& answer);
// Counts the bytes of a file by reading it through; gives 0 or the DOS error.
int CountBytes(const Joined& path, int64_t& size);
