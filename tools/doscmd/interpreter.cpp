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

int Usage() {
  DosConsoleWrite(kUsage, static_cast<int>(std::strlen(kUsage)));
  return 1;
}

// Joins the words with one blank into tail; false when the tail would be longer than a line.
bool JoinWords(int wordCount, const char* const* words, char* tail, int cap) {
  int length = 0;
  for (int i = 0; i < wordCount; ++i) {
    int add = static_cast<int>(std::strlen(words[i]));
    if (length + (i > 0 ? 1 : 0) + add >= cap) return false;
    if (i > 0) tail[length++] = ' ';
    std::memcpy(tail + length, words[i], static_cast<size_t>(add));
    length += add;
  }
  tail[length] = '\0';
  return true;
}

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
    Say(kNoHandle, ParseErrorText(error));
    return 1;
  }
  if (command.Word.Empty() || SameWord(command.Word.CStr(), "REM")) return 0;
  int outHandle = kNoHandle;
  if (!command.OutputFile.Empty()) {
    int code = command.AppendOutput ? DosOpenAppend(command.OutputFile.CStr(), outHandle)
                                    : DosCreate(command.OutputFile.CStr(), outHandle);
    if (code != kDosOk) {
      Say(kNoHandle, DosErrorText(code) + " - " + command.OutputFile);
      return 1;
    }
  }
  int inHandle = kNoHandle;
  int status = 1;
  if (!command.InputFile.Empty()) {
    int code = DosOpenRead(command.InputFile.CStr(), inHandle);
    if (code != kDosOk) Say(outHandle, DosErrorText(code) + " - " + command.InputFile);
  }
  if (command.InputFile.Empty() || inHandle != kNoHandle) {
    status = RunCommand(command, inHandle, outHandle);
  }
  if (inHandle != kNoHandle) DosClose(inHandle);
  if (outHandle != kNoHandle) DosClose(outHandle);
  return status;
}

int RunDoscmd(int wordCount, const char* const* words) {
  char tail[kLineMax + 3];  // "/c" and a line of kLineMax characters
  if (wordCount == 0) return Usage();
  if (AnswerHostOption("doscmd", kUsage)) return 0;
  if (!JoinWords(wordCount, words, tail, sizeof tail)) {
    Say(kNoHandle, "Command line too long");
    return 1;
  }
  Joined line;
  if (!LineAfterSwitch(tail, line)) return Usage();
  return RunLine(line);
}

}  // namespace doscmd
