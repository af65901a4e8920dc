// Outside commands: one command tail run through the interpreter named by COMSPEC.
#pragma once

#include "core/text.h"

// The characters of COMSPEC that count: a longer value is cut there.
inline constexpr int kInterpreterPathMax = 79;

// Looks up COMSPEC anew, starts it with the tail as its one argument and waits for it. Sets
// RunState.DosStatus (0 when it started, else the DOS code of the failed start) and
// CommandExitStatus.
void RunCommand(const Joined& tail);

// The exit status of the latest interpreter run; -1 when it did not start.
extern int CommandExitStatus;

// As RunCommand, also keeping the first line that the command wrote to its standard error (the
// relay tool's reason for a refusal), which still reaches the console.
void RunCommandKeepingErrors(const Joined& tail);
// As RunCommandKeepingErrors, but nothing the command writes to its standard error reaches the
// console: for the replies between the two ends of a transfer, which add no line to a run's
// console (their outcome goes to the log, and a failure to parlowen-status).
void RunCommandQuietly(const Joined& tail);
// That line of the latest command run; empty after RunCommand, or when it wrote none.
extern Joined CommandErrors;

// The line of Parlowen's own when the latest command's interpreter did not start: COMSPEC not
// set, or what it names and why that did not start.
Joined InterpreterNotStartedLine();
// The program's fatal stop for an interpreter that did not start, that line first.
[[noreturn]] void FatalInterpreterNotStarted();
// After a command that started but failed: a line naming COMSPEC and the exit status it ended
// with, so that a refusal does not blame the relay tool alone when the interpreter itself could
// not run the command (a host shell for COMSPEC). The line points to parlowen-check for whether
// the interpreter can run the program ("Recvzip", "Split", "copy").
void SayHowTheInterpreterEnded(const char* program = "Recvzip");
// After a line of Parlowen's own that says a command's step failed: the interpreter's part in
// it, InterpreterNotStartedLine when it did not start, SayHowTheInterpreterEnded when it ended
// with a status other than 0; nothing when it ran the command and ended with 0.
void SayHowTheCommandFailed(const char* program);

// Why the latest command failed, for a line of the log: the first line it wrote to its standard
// error when it was kept, else InterpreterNotStartedLine when the interpreter did not start, else
// the exit status the interpreter ended with.
Joined WhyTheCommandFailed();

// True when the latest command started and its interpreter ended with status 0.
bool CommandSucceeded();

// Runs a tail whose command reads its standard input from a file and writes its output to NUL,
// "... <FILE>NUL". Some interpreters (Wine's cmd.exe) read the name after '<' up to the next
// blank, so that "FILE>NUL" is one name, which cannot exist: they run nothing and still end with
// status 0. When ran (given) tells, after an ending with status 0, that the command left no trace,
// the tail is run once more with a blank before ">NUL" (the same command to every interpreter),
// and every later tail of this kind in the run gets the blank from the start. Without ran, the
// tail gets the blank only once such an interpreter has been seen.
void RunWithInputFile(const Joined& tail, bool (*ran)() = nullptr);
