// The command line that doscmd runs: the tail "/c LINE" and the one command it holds.
//
// The line is cut the way DOS cuts it, with no quoting: the command word ends at a blank, '/',
// '<' or '>'; the arguments are the rest of the line cut at blanks; "<FILE", ">FILE" and
// ">>FILE" may stand anywhere, also directly against a word ("REPORT.HDR>NUL"), and are taken
// out of the arguments. A repeated redirection of the same stream replaces the earlier one.
#pragma once

#include <cstdint>

#include "core/text.h"

namespace doscmd {

// Longest line doscmd takes (DOS itself takes 126 characters).
inline constexpr int kLineMax = 255;
// A line of kLineMax characters holds at most this many arguments.
inline constexpr int kMaxArgs = (kLineMax + 1) / 2;

struct CommandLine {
  Joined Word;                             // the command word as typed, "" for an empty line
  int ArgCount;                            // arguments after the command word
  int16_t ArgStart[kMaxArgs];              // where each argument starts in ArgChars
  char ArgChars[kLineMax + kMaxArgs + 1];  // the arguments, each NUL-terminated
  Joined InputFile;                        // "<FILE": standard input, "" when kept
  Joined OutputFile;                       // ">FILE" or ">>FILE": standard output, "" when kept
  bool AppendOutput;                       // ">>": the output goes to the end of the file
};

enum class ParseError {
  kNone,
  kPipeOrChain,     // '|' or '&': doscmd runs one command only
  kNoRedirectFile,  // '<', '>' or ">>" with no file name after it
};

// The line after the "/c" (or "/C") switch of a tail; false when the tail has no such switch.
bool LineAfterSwitch(const char* tail, Joined& line);

// Cuts the line into the command. A line whose command word is REM is not read further: its
// rest is a remark, whatever it holds.
ParseError ParseCommandLine(const Joined& line, CommandLine& command);

// Argument i (from 0) of a parsed command.
const char* Arg(const CommandLine& command, int i);

// The message that tells the user why a line was refused.
const char* ParseErrorText(ParseError error);

}  // namespace doscmd
