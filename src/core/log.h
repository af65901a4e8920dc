// The run's log: with PARLOWEN_LOG naming a file, every run appends its lines there, each one
// whole line written at once, so that the lines of runs on several nodes at once never mix:
//
//   M DD Mon HH:MM:SS [PID] MODE TEXT
//
// M is the kind of line: '=' the start and the end of the run, '-' a console line as it ended up
// on the screen, '$' a command run through the interpreter and how it ended, '+' what became of
// a file, '!' why the run stopped (the cause of a fatal stop, the failed operation of a run-time
// error), '>' a line that an outside program run by the run (recvzip.exe, split.exe) wrote on
// the console. MODE is "-r", "-s" or "-p", "--" for a run in no mode (and an outside program).
// Control characters are shown as
// '?'; a line is at most kLogLineMax bytes and LF-ended. A log that cannot be written never stops
// the run: the console says so once, and the run goes on without it.
#pragma once

#include <cstdint>

#include "core/text.h"

inline constexpr int kLogLineMax = 600;

// Reads PARLOWEN_LOG and, when it names a file, writes the start line with the command line and
// the current directory, and has the end line written at every end of the program.
void StartLog();

// The console's share: the text of the line being written, and its end.
void LogConsoleText(const char* chars, int count);
void LogConsoleLineEnd();

// A command tail, and how it ended: the interpreter's exit status, or the DOS error of a start
// that failed.
void LogCommand(const Joined& tail, int startCode, int exitStatus);

// Why the run stops, a line of its own ('!'): written once the console line in progress has
// ended, so that it follows that line.
void LogStopCause(const Joined& text);

// A console line of an outside program ('>'), for the programs that parlowen runs: appended to
// the log that PARLOWEN_LOG names, with this process's id, without a start or an end line.
void LogOutsideProgramLine(const Joined& text);

// What became of a file, one plain line each.
void LogOutcome(const Joined& text);
void LogJoined(const Joined& file, int64_t bytes, int parts);
void LogWaiting(const Joined& file, const Joined& why);
void LogLeftAlone(const Joined& header, const Joined& why);
void LogPartSent(const Joined& file, int part, int parts, const Joined& node);
void LogTransferFinished(const Joined& file, int parts, const Joined& node);
void LogSent(const Joined& file, int64_t bytes, int parts, const Joined& node);
void LogSetUp(const Joined& file, int parts, const Joined& node);
