// Outside commands: one command tail run through the interpreter named by COMSPEC.
#pragma once

#include "core/text.h"

// Looks up COMSPEC anew, starts it with the tail as its one argument and waits for it. Sets
// RunState.DosStatus (0 when it started, else the DOS code of the failed start) and
// CommandExitStatus.
void RunCommand(const Joined& tail);

// The exit status of the latest interpreter run; -1 when it did not start.
extern int CommandExitStatus;

// True when the latest command started and its interpreter ended with status 0.
bool CommandSucceeded();
