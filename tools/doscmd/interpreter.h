// doscmd: the command interpreter that COMSPEC names. It is started as "doscmd /c LINE" and
// runs the one command of LINE: a built-in (copy, del, erase, rem) or a program, with its
// redirections, and ends with the command's exit status.
#pragma once

#include "core/text.h"

namespace doscmd {

// Runs the tail made of the words (doscmd's arguments, joined with one blank) and gives the
// exit status. Without a "/c" switch it writes a usage line to the console and gives 1.
int RunDoscmd(int wordCount, const char* const* words);

// Runs one command line (the text after "/c") and gives its exit status.
int RunLine(const Joined& line);

}  // namespace doscmd
