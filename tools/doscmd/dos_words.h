// Small rules on DOS words and names that the built-ins and the program lookup share, and the
// command's messages.
#pragma once

#include "core/text.h"

namespace doscmd {

// Equality of two words without regard to letter case (letters a to z).
bool SameWord(const char* a, const char* b);

// The search record keeps patterns of up to 79 characters; a longer one would be cut and
// search for something else.
inline constexpr int kPatternMax = 79;

// The next piece of a built-in's argument at p (not at its end), p moved past it: "+", or a
// name or switch up to the next '+', '/' or the end.
Joined NextPiece(const char*& p);

// Whether a name holds the wildcards '?' or '*'.
bool HasWildcards(const char* name);

// The length of the directory part of a DOS path: up to its last '\' or '/', or its drive
// ("C:"); 0 for a bare name. The search gives bare names; this is what goes before them.
int DirectoryPartLength(const char* path);

// The path of an entry that a search for the name found: a name without wildcards is used as
// given (the search's name is cut to 8.3); a pattern's directory part is put before the name.
Joined FoundPath(const Joined& name, const char* foundName);

// The value of the environment variable whose name, in capitals, is the given one; nullptr
// when there is none.
const char* EnvironmentVariable(const char* upperName);

// The DOS message for an error number ("Access denied", "Insufficient disk space", ...).
Joined DosErrorText(int code);

// Writes one message line, CR LF after it, to the command's standard output: the handle of a
// redirection, or doscmd's own standard output when the handle is kNoHandle. As under DOS a
// redirection to NUL hides the messages of a command.
void Say(int outHandle, const Joined& line);

}  // namespace doscmd
