/*
 * Turns doscmd's arguments into one command line, runs it and returns its exit status. RunDoscmd
 * deals with options, joins the words and strips the switch; RunLine parses the line, opens the
 * redirections and passes their handles to RunCommand, which picks a built-in or a program. The
 * order in RunLine matters: a line that cannot be parsed opens no file, and the output is opened
 * before the input so that later messages can go to it. RunLine opens the handles and closes them
 * again; the commands only borrow them.
 */
#include "doscmd/interpreter.h"

#include <cstring>

#include "common/tool_io.h"
#include "doscmd/builtin_copy.h"
#include "doscmd/builtin_del.h"
#include "doscmd/command_line.h"
#include "doscmd/dos_words.h"
#include "doscmd/program_lookup.h"
#include "platform/dos.h"

namespace doscmd {

namespace {

constexpr const char* kUsage = "Usage: doscmd /c COMMAND-LINE (runs one DOS command)\r\n";

// The 255 in this text repeats kLineMax, and the commands listed repeat the choices in RunCommand,
// so they have to change together.
constexpr const char kHelp[] =
    "Usage: doscmd /c COMMAND-LINE\r\n"
    "Run one DOS command line and end with its exit status: the command interpreter\r\n"
    "that COMSPEC names for parlowen. The words are joined with one blank; the line\r\n"
    "after /c holds at most 255 characters, cut as DOS cuts it (no quoting).\r\n"
    "\r\n"
    "  copy [/b] SRC[/b] [+SRC...] TARGET  join every file matching each SRC into\r\n"
    "                                      TARGET, byte for byte\r\n"
    "  del NAME, erase NAME                delete the file, or every file matching\r\n"
    "  rem ...                             a remark: nothing runs\r\n"
    "  PROGRAM [WORDS]                     run PROGRAM.COM, .EXE or .BAT, found in\r\n"
    "                                      the current directory, then along PATH\r\n"
    "  <FILE  >FILE  >>FILE                redirect standard input or output; NUL is\r\n"
    "                                      the null device; | and & are refused\r\n"
    "      --help     show this help and exit\r\n"
    "      --version  show the version, copyright and licence and exit\r\n"
    "Names are DOS names, matched without regard to letter case; * and ? match by\r\n"
    "the 8.3 rules.\r\n"
    "\r\n"
    "Environment:\r\n"
    "  PATH             where programs are looked for, after the current directory:\r\n"
    "                   host directories (:) and DOS directories (;)\r\n"
    "  PARLOWEN_DRIVES  the drive map, such as C=/;D=/srv/bbs (default C=/)\r\n"
    "\r\n"
    "Exit status:\r\n"
    "  the command's own exit status; 0 for a built-in that did its work;\r\n"
    "  1 no /c, a line that cannot be run, a file or program not found, a failure;\r\n"
    "  2 an unknown option\r\n"
    "\r\n"
    "The guide: man doscmd, man parlowen, and the guide in /usr/share/doc/parlowen/\r\n"
    "(the package) or in share/doc/parlowen/ under the prefix it was installed to.\r\n";

int Usage() {
  DosConsoleWrite(kUsage, static_cast<int>(std::strlen(kUsage)));
  return 1;
}

// Joins the words with one blank into tail; false when the tail would be longer than a line.
bool JoinWords(int wordCount, const char* const* words, char* tail, int cap) {
  int length = 0;
  for (int i = 0; i < wordCount; ++i) {
    int add = static_cast<int>(std::strlen(words[i]));
    // Stopping at cap itself leaves room for the final NUL. With a cap of 258, "/c", a blank and a
    // word of 254 characters make 257 and fit; one character more is refused.
    if (length + (i > 0 ? 1 : 0) + add >= cap) return false;
    if (i > 0) tail[length++] = ' ';
    std::memcpy(tail + length, words[i], static_cast<size_t>(add));
    length += add;
  }
  tail[length] = '\0';
  return true;
}

// Built-in names are compared before any program is looked up, so a COPY.COM is not reached by the
// word "copy", though "copy.com" does go to the lookup. The built-ins get no input handle, so a
// "<FILE" is opened but not passed to them.
int RunCommand(const CommandLine& command, int inHandle, int outHandle) {
  const char* word = command.Word.CStr();
  if (SameWord(word, "COPY")) return BuiltinCopy(command, outHandle);
  if (SameWord(word, "DEL") || SameWord(word, "ERASE")) return BuiltinDel(command, outHandle);
  return RunProgram(command, inHandle, outHandle);
}

}  // namespace

int RunLine(const Joined& line) {
  CommandLine command;
  ParseError error = ParseCommandLine(line, command);
  if (error != ParseError::kNone) {
    // No redirection is in force yet, so the message goes to doscmd's own output, even if the line
    // holds a >NUL.
    Say(kNoHandle, ParseErrorText(error));
    return 1;
  }
  // Returns before any redirection is opened, so a line such as ">x" without a command succeeds
  // and creates no file.
  if (command.Word.Empty() || SameWord(command.Word.CStr(), "REM")) return 0;
  int outHandle = kNoHandle;
  if (!command.OutputFile.Empty()) {
    int code = command.AppendOutput ? DosOpenAppend(command.OutputFile.CStr(), outHandle)
                                    : DosCreate(command.OutputFile.CStr(), outHandle);
    if (code != kDosOk) {
      // The output handle could not be had, so this message too goes to doscmd's own output, and
      // the command does not run.
      Say(kNoHandle, DosErrorText(code) + " - " + command.OutputFile);
      return 1;
    }
  }
  int inHandle = kNoHandle;
  // Stays 1 if the input file cannot be opened, as the command is then skipped.
  int status = 1;
  if (!command.InputFile.Empty()) {
    int code = DosOpenRead(command.InputFile.CStr(), inHandle);
    // Does not return here, because the output handle is already open and has to be closed below.
    // The message follows the redirection, so >NUL hides it.
    if (code != kDosOk) Say(outHandle, DosErrorText(code) + " - " + command.InputFile);
  }
  // Runs when no input file was asked for or when it was opened; a handle that is still kNoHandle
  // after a request means that opening failed.
  if (command.InputFile.Empty() || inHandle != kNoHandle) {
    status = RunCommand(command, inHandle, outHandle);
  }
  if (inHandle != kNoHandle) DosClose(inHandle);
  if (outHandle != kNoHandle) DosClose(outHandle);
  return status;
}

int RunDoscmd(int wordCount, const char* const* words) {
  // The third extra character is for the NUL: 2 + 255 + 1 = 258.
  char tail[kLineMax + 3];  // "/c" and a line of kLineMax characters
  if (wordCount == 0) return Usage();
  if (AnswerHostOption("doscmd", kHelp)) return 0;
  // Only the first word is checked, so a long option after "/c" stays part of the command line and
  // reaches the command.
  if (IsUnknownLongOption(words[0])) return RefuseUnknownOption("doscmd", words[0]);
  if (!JoinWords(wordCount, words, tail, sizeof tail)) {
    Say(kNoHandle, "Command line too long");
    return 1;
  }
  Joined line;
  // The switch is looked for after joining, so "/c del X" as one argument and "/c", "del", "X" as
  // three give the same line.
  if (!LineAfterSwitch(tail, line)) return Usage();
  return RunLine(line);
}

}  // namespace doscmd
