// The host's part of a node's set-up: the drive map and the current directory, COMSPEC, and the
// programs Recvzip and Split as the command interpreter finds them.
#pragma once

#include <string>

// The drive map and the current directory (the start-up has refused a malformed map).
void CheckDriveMap();
// COMSPEC: set, short enough, there, executable, a DOS command interpreter. It is not run.
void CheckComspec();
// A program the runs start through the interpreter (word: "Recvzip"; what: the names tried).
void CheckProgram(const char* word, const char* what);

// The interpreters a run can go through: doscmd, and on Windows cmd.exe, judged by the last
// component of COMSPEC in any case.
bool IsCommandInterpreterName(const std::string& comspec);
