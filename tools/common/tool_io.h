// What the stand-in tools share: their console and standard-output messages, reading an answer
// line from standard input, measuring a file, and finishing a file written whole under a
// temporary name.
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
// The host's conventions for a tool's command line: when it is exactly "--help" (writes the
// usage text, whole) or "--version" (one line naming the program and its version), on standard
// output. True when it answered one of them; the tool then ends with exit status 0.
bool AnswerHostOption(const char* program, const char* usage);
// The host's line for an option the tool does not know, and the hint after it, on the console:
// "PROGRAM: unknown option 'WORD'", "Try 'PROGRAM --help' for more information.".
void RefuseUnknownOption(const char* program, const Joined& word);
// Counts the bytes of a file by reading it through; gives 0 or the DOS error.
int CountBytes(const Joined& path, int64_t& size);
// Finishes a temporary file written to replace a file whole: closes the handle and, when all
// went well so far (result 0), renames it over the target; else, or when that fails, deletes
// it. Gives the first error, or 0.
int FinishReplacement(int handle, int result, const Joined& temporary, const Joined& target);
