// Drives doscmd's command-line parser: the input up to its first NUL is a command tail, from
// which LineAfterSwitch takes the line after "/c"; that line, and the input itself taken as a
// line (its first 255 bytes), go through ParseCommandLine. The command must stay inside its
// fixed arrays, hold no character that ends a word, and come back the same when its own parts
// are written out as a line and parsed again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "doscmd/command_line.h"
#include "fuzz_support.h"

namespace {

using doscmd::CommandLine;
using doscmd::ParseError;

bool EndsWord(char c) {
  return c == ' ' || c == '\t' || c == '<' || c == '>' || c == '|' || c == '&';
}

bool HoldsWordEnd(const std::string& word) {
  for (char c : word) {
    if (EndsWord(c)) return true;
  }
  return false;
}

// The arguments, each checked to stand inside ArgChars with its NUL.
std::string CheckedArg(const CommandLine& command, int i) {
  const int start = command.ArgStart[i];
  const int room = static_cast<int>(sizeof command.ArgChars);
  FUZZ_CHECK(start >= 0 && start < room, "argument %d starts at %d of %d", i, start, room);
  const void* end = std::memchr(command.ArgChars + start, '\0', static_cast<size_t>(room - start));
  FUZZ_CHECK(end != nullptr, "argument %d has no NUL inside ArgChars", i);
  FUZZ_CHECK(doscmd::Arg(command, i) == command.ArgChars + start, "Arg(%d) is not argument %d", i,
             i);
  return std::string(command.ArgChars + start);
}

void CheckCommand(const Joined& line, const CommandLine& command) {
  CheckSound(command.Word, "Word");
  CheckSound(command.InputFile, "InputFile");
  CheckSound(command.OutputFile, "OutputFile");
  FUZZ_CHECK(command.ArgCount >= 0 && command.ArgCount <= doscmd::kMaxArgs, "%d arguments from %s",
             command.ArgCount, Shown(line).c_str());
  size_t used = static_cast<size_t>(command.Word.Length() + command.InputFile.Length() +
                                    command.OutputFile.Length());
  FUZZ_CHECK(!HoldsWordEnd(AsString(command.Word)), "command word %s", Shown(command.Word).c_str());
  FUZZ_CHECK(
      !HoldsWordEnd(AsString(command.InputFile)) && !HoldsWordEnd(AsString(command.OutputFile)),
      "redirection files %s %s", Shown(command.InputFile).c_str(),
      Shown(command.OutputFile).c_str());
  for (int i = 0; i < command.ArgCount; ++i) {
    const std::string arg = CheckedArg(command, i);
    FUZZ_CHECK(!arg.empty() && !HoldsWordEnd(arg), "argument %d is %s", i, Shown(arg).c_str());
    used += arg.size();
  }
  FUZZ_CHECK(used <= static_cast<size_t>(line.Length()),
             "the command holds %zu characters from a line of %d", used, line.Length());
}

// The command's parts written out as a line: the redirections first (a REM word ends the
// reading of its line), then the word and each argument after a blank. False when that would
// not fit in a line.
bool WriteOut(const CommandLine& command, std::string& line) {
  line.clear();
  if (!command.InputFile.Empty()) line += "<" + AsString(command.InputFile) + " ";
  if (!command.OutputFile.Empty()) {
    line += command.AppendOutput ? ">>" : ">";
    line += AsString(command.OutputFile) + " ";
  }
  line += AsString(command.Word);
  for (int i = 0; i < command.ArgCount; ++i) line += " " + std::string(doscmd::Arg(command, i));
  return line.size() <= static_cast<size_t>(doscmd::kLineMax);
}

bool SameCommand(const CommandLine& a, const CommandLine& b) {
  if (!(a.Word == b.Word) || a.ArgCount != b.ArgCount || !(a.InputFile == b.InputFile) ||
      !(a.OutputFile == b.OutputFile)) {
    return false;
  }
  if (!a.OutputFile.Empty() && a.AppendOutput != b.AppendOutput) return false;
  for (int i = 0; i < a.ArgCount; ++i) {
    if (std::strcmp(doscmd::Arg(a, i), doscmd::Arg(b, i)) != 0) return false;
  }
  return true;
}

void CheckParse(const Joined& line) {
  static CommandLine command;
  static CommandLine again;
  const ParseError error = doscmd::ParseCommandLine(line, command);
  const std::string text = AsString(line);
  FUZZ_CHECK(error == ParseError::kNone || *doscmd::ParseErrorText(error) != '\0',
             "no message for a refused line %s", Shown(line).c_str());
  if (error == ParseError::kPipeOrChain) {
    FUZZ_CHECK(text.find_first_of("|&") != std::string::npos, "%s refused as a pipe or chain",
               Shown(line).c_str());
    return;
  }
  if (error == ParseError::kNoRedirectFile) {
    FUZZ_CHECK(text.find_first_of("<>") != std::string::npos,
               "%s refused for a missing redirection file", Shown(line).c_str());
    return;
  }
  CheckCommand(line, command);
  std::string written;
  if (!WriteOut(command, written)) return;
  Joined writtenLine;
  writtenLine.Assign(written.data(), static_cast<int>(written.size()));
  FUZZ_CHECK(doscmd::ParseCommandLine(writtenLine, again) == ParseError::kNone &&
                 SameCommand(command, again),
             "%s parses differently from %s, which is how its parts are written",
             Shown(line).c_str(), Shown(written).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  // A tail as doscmd builds it from its arguments: no NUL, at most "/c" and a line.
  size_t tailLength = 0;
  while (tailLength < size && tailLength < doscmd::kLineMax + 2 && bytes[tailLength] != '\0') {
    ++tailLength;
  }
  const std::string tail(bytes, tailLength);
  Joined line;
  if (doscmd::LineAfterSwitch(tail.c_str(), line)) {
    CheckSound(line, "LineAfterSwitch");
    const size_t switchAt = tail.find_first_not_of(" \t");
    FUZZ_CHECK(switchAt != std::string::npos && tail[switchAt] == '/' &&
                   (tail[switchAt + 1] == 'c' || tail[switchAt + 1] == 'C') &&
                   AsString(line) == tail.substr(switchAt + 2, 255),
               "LineAfterSwitch(%s) gave %s", Shown(tail).c_str(), Shown(line).c_str());
    CheckParse(line);
  }
  Joined whole;
  whole.Assign(bytes, static_cast<int>(tailLength < 255 ? tailLength : 255));
  CheckParse(whole);
  return 0;
}
