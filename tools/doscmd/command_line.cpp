/*
 * Cuts the tail of doscmd into a command word, arguments and redirections in one pass from left to
 * right. LineAfterSwitch strips the switch, then ParseCommandLine walks the rest with a small
 * state that says what the current character belongs to, and hands over to ReadRedirection at '<'
 * or '>'. Both move the same index, so a redirection vanishes from the arguments. The arguments
 * lie one after another in a single buffer, and Arg finds them by their start offsets.
 */
#include "doscmd/command_line.h"

#include "doscmd/dos_words.h"

namespace doscmd {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A '/' is not in this list, so a redirection may name a path that holds one, although '/' ends
// the command word.
bool EndsFileName(char c) {
  return IsBlank(c) || c == '<' || c == '>' || c == '|' || c == '&';
}

// Where the cut of the line stands: between words, in the command word, or in an argument.
enum class Within { kBetween, kCommandWord, kArgument };

// Reads "<FILE", ">FILE" or ">>FILE" from line[at], blanks allowed after the sign.
ParseError ReadRedirection(const Joined& line, int& at, CommandLine& command) {
  bool input = line[at] == '<';
  ++at;
  // The second '>' must follow the first directly; in "> >x" it ends an empty file name instead,
  // and the line is refused.
  bool append = !input && at < line.Length() && line[at] == '>';
  if (append) ++at;
  while (at < line.Length() && IsBlank(line[at])) ++at;
  Joined file;
  while (at < line.Length() && !EndsFileName(line[at])) file.Append(line[at++]);
  if (file.Empty()) return ParseError::kNoRedirectFile;
  if (input) {
    command.InputFile = file;
  } else {
    command.OutputFile = file;
    command.AppendOutput = append;
  }
  return ParseError::kNone;
}

}  // namespace

// Nothing has to separate the switch from the line: "/CSplit" gives "Split", and "/c del X" gives
// " del X" with its leading blank.
bool LineAfterSwitch(const char* tail, Joined& line) {
  while (IsBlank(*tail)) ++tail;
  if (tail[0] != '/' || (tail[1] != 'c' && tail[1] != 'C')) return false;
  line = tail + 2;
  return true;
}

// The line must hold at most kLineMax characters, because ArgStart and ArgChars are sized from
// that.
ParseError ParseCommandLine(const Joined& line, CommandLine& command) {
  // Clears what an earlier parse left and sets ArgCount, which has no initial value of its own.
  command = CommandLine{};
  Within within = Within::kBetween;
  int used = 0;  // characters of ArgChars taken
  int at = 0;
  while (at < line.Length()) {
    char c = line[at];
    if (c == '|' || c == '&') return ParseError::kPipeOrChain;
    bool endsWord =
        IsBlank(c) || c == '<' || c == '>' || (within == Within::kCommandWord && c == '/');
    if (endsWord) {
      // REM is recognised only once a character ends the word, and before anything after it is
      // looked at, so "rem a | b" passes while "rem|b" has already been refused above.
      if (within == Within::kCommandWord && SameWord(command.Word.CStr(), "REM")) {
        return ParseError::kNone;
      }
      if (within == Within::kArgument) command.ArgChars[used++] = '\0';
      within = Within::kBetween;
      if (IsBlank(c)) {
        ++at;
        continue;
      }
      // A '/' that ends the command word is not skipped: it falls through and opens the first
      // argument, so "copy/b" gives "copy" and "/b".
      if (c != '/') {
        ParseError error = ReadRedirection(line, at, command);
        if (error != ParseError::kNone) return error;
        continue;
      }
    }
    if (within == Within::kBetween) {
      if (command.Word.Empty()) {
        within = Within::kCommandWord;
      } else {
        // At most one argument for every two characters of the line: kMaxArgs is never passed.
        command.ArgStart[command.ArgCount++] = static_cast<int16_t>(used);
        within = Within::kArgument;
      }
    }
    if (within == Within::kCommandWord) {
      command.Word.Append(c);
    } else {
      command.ArgChars[used++] = c;
    }
    ++at;
  }
  if (within == Within::kArgument) command.ArgChars[used] = '\0';
  return ParseError::kNone;
}

// The index must be from 0 to ArgCount - 1; the result points into the command and lives only as
// long as it does.
const char* Arg(const CommandLine& command, int i) {
  return &command.ArgChars[command.ArgStart[i]];
}

const char* ParseErrorText(ParseError error) {
  switch (error) {
    case ParseError::kPipeOrChain:
      return "Pipes (|) and command chains (&) are not supported";
    case ParseError::kNoRedirectFile:
      return "Syntax error: no file name after < or >";
    case ParseError::kNone:
      break;
  }
  return "";
}

}  // namespace doscmd
