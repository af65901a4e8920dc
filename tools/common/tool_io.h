// What the stand-in tools share: their console and standard-output messages, reading an answer
// line from standard input, measuring a file, and finishing a file written whole under a
// temporary name.
#pragma once

#include <cstdint>

#include "core/text.h"

// " (DOS error N)", to close a message about a failed DOS service.
Joined DosErrorSuffix(int code);
// A whole line on the console (standard error), CR LF added; also in the run's log (PARLOWEN_LOG)
// once KeepConsoleLinesInTheLog has been called.
void ConsoleLine(const Joined& text);
// For the programs that parlowen runs (recvzip.exe, split.exe): their console lines say why a
// command failed, so each also goes to the log of the run that ran them.
void KeepConsoleLinesInTheLog();
// Text on standard output, as it stands.
void StdoutText(const Joined& text);
// Reads one answer line from standard input (CR and LF taken off); false at its end.
bool ReadAnswer(Joined& answer);
// The host's conventions for a tool's command line: when it is exactly "--help" (writes the
// help text, whole) or "--version" (the program's name and version, the copyright and the
// licence), on standard output. True when it answered one of them; the tool then ends with exit
// status 0.
bool AnswerHostOption(const char* program, const char* help);
// Whether a word is an option of the host's kind ("--" and a name) other than "--help" and
// "--version" (which beside other words keep the tool's own meaning).
bool IsUnknownLongOption(const char* word);
// Refuses a word the tool takes for an option it does not know: "PROG: unknown option '--x'" and
// "Try 'PROG --help' for more information." on the console. Gives the exit status, 2.
int RefuseUnknownOption(const char* program, const char* word);
// The exit status of a command line the tool does not understand.
inline constexpr int kUsageStatus = 2;
// Counts the bytes of a file by reading it through; gives 0 or the DOS error.
int CountBytes(const Joined& path, int64_t& size);
// The same, keeping the bytes in buffer when they all fit (whole then tells so), so that a file
// as small as a part is read once: counted and then copied from the buffer.
int CountBytesKeeping(const Joined& path, char* buffer, int cap, int64_t& size, bool& whole);
// Finishes a temporary file written to replace a file whole: closes the handle and, when all
// went well so far (result 0), renames it over the target; else, or when that fails, deletes
// it. Gives the first error, or 0.
int FinishReplacement(int handle, int result, const Joined& temporary, const Joined& target);

// The lines of a tool's --help that name the environment of the relay configuration's lookup,
// for joining into a help text as a string literal.
#define PARLOWEN_RELAY_ENVIRONMENT_HELP                                           \
  "  RECVZIP          the relay configuration file (default Recvzip.CFG in the\n" \
  "                   current directory)\n"                                       \
  "  WWIV_NET         the network number: the block of the configuration (0)\n"   \
  "  PARLOWEN_DRIVES  the drive map, such as C=/;D=/srv/bbs (default C=/)\n"
