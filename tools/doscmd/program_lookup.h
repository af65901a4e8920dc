// Programs: any command word that is not a built-in names one.
#pragma once

#include "doscmd/command_line.h"

namespace doscmd {

// Finds the program of a command word the way DOS does: NAME.COM, NAME.EXE or NAME.BAT, in any
// case, in the current directory and then in each directory of PATH. Only these names count,
// so "Split" never finds the host's own split. True with the host path of the program.
bool FindProgram(const char* word, char* hostOut, int cap);

// Runs the command's program with its arguments and the given standard input and output
// (kNoHandle keeps doscmd's own) and gives its exit status; "Bad command or file name" and 1
// when there is no such program or it cannot be run.
int RunProgram(const CommandLine& command, int inHandle, int outHandle);

}  // namespace doscmd
