/*
 * Sends messages, answers and file work through the DOS services, which report failure as a code
 * with kDosOk for success. A console line goes out with CR LF added and, once a process-wide flag
 * is set, to the log without it; nothing here clears that flag. The file helpers close what they
 * are given or have opened on failure too, and a later close error never hides an earlier one.
 */
#include "common/tool_io.h"

#include <cstring>

#include "core/log.h"
#include "core/numbers.h"
#include "core/version.h"
#include "platform/dos.h"

Joined DosErrorSuffix(int code) {
  return " (DOS error " + DecimalText(code) + ")";
}

namespace {

bool LinesInTheLog = false;

}  // namespace

void ConsoleLine(const Joined& text) {
  Joined line = text + "\r\n";
  DosConsoleWrite(line.Data(), line.Length());
  if (LinesInTheLog) LogOutsideProgramLine(text);
}

void KeepConsoleLinesInTheLog() {
  LinesInTheLog = true;
}

void StdoutText(const Joined& text) {
  DosStdoutWrite(text.Data(), text.Length());
}

bool AnswerHostOption(const char* program, const char* help) {
  char word[16];
  // A word of 16 characters or more would not fit with its NUL, so it is turned away before the
  // compare and cannot match by its first 15.
  if (DosParamCount() != 1 || DosParamStr(1, word, sizeof word) >= static_cast<int>(sizeof word)) {
    return false;
  }
  const Text<15> only = word;
  if (only == "--help") {
    // The whole text, however long: a text value would keep 255 characters of it.
    DosStdoutWrite(help, static_cast<int>(std::strlen(help)));
  } else if (only == "--version") {
    WriteVersionText(program);
  } else {
    return false;
  }
  return true;
}

bool IsUnknownLongOption(const char* word) {
  const bool longOption = word[0] == '-' && word[1] == '-' && word[2] != '\0';
  return longOption && std::strcmp(word, "--help") != 0 && std::strcmp(word, "--version") != 0;
}

int RefuseUnknownOption(const char* program, const char* word) {
  ConsoleLine(Joined(program) + ": unknown option '" + Joined(word) + "'");
  ConsoleLine("Try '" + Joined(program) + " --help' for more information.");
  return kUsageStatus;
}

// Reads a byte at a time, so nothing after the LF is taken from the next reader. An empty line
// gives true with an empty answer, and so does a last line without LF, with its text.
bool ReadAnswer(Joined& answer) {
  answer.Clear();
  bool any = false;
  for (;;) {
    char c = 0;
    int got = 0;
    if (DosRead(0, &c, 1, got) != kDosOk || got == 0) return any;
    any = true;
    if (c == '\n') break;
    if (c != '\r') answer.Append(c);
  }
  return true;
}

int CountBytesKeeping(const Joined& path, char* buffer, int cap, int64_t& size, bool& whole) {
  int handle = kNoHandle;
  whole = false;
  int result = DosOpenRead(path.CStr(), handle);
  if (result != kDosOk) return result;
  size = 0;
  // Into the buffer while it has room (a part in one read, and the read that finds its end),
  // then on through a piece of it.
  bool fits = true;
  for (;;) {
    int got = 0;
    const int room = static_cast<int>(cap - size);
    // Once false, fits stays false, because later reads overwrite the buffer from its start. With
    // cap 32768, a file of 30720 bytes leaves room for 2048, the next read gets 0 and whole is
    // true; a file of exactly 32768 leaves no room, so whole is false though size is right.
    fits = fits && room > 0;
    result = fits ? DosRead(handle, buffer + size, room, got) : DosRead(handle, buffer, cap, got);
    if (result != kDosOk || got == 0) break;
    size += got;
  }
  int closed = DosClose(handle);
  if (result == kDosOk) result = closed;
  whole = result == kDosOk && fits;
  return result;
}

int CountBytes(const Joined& path, int64_t& size) {
  char buffer[32768];  // a part in one read, and the read that finds its end
  bool whole = false;
  return CountBytesKeeping(path, buffer, sizeof buffer, size, whole);
}

int FinishReplacement(int handle, int result, const Joined& temporary, const Joined& target) {
  int closed = DosClose(handle);
  if (result == kDosOk) result = closed;
  if (result == kDosOk) result = DosRename(temporary.CStr(), target.CStr());
  if (result != kDosOk) DosDelete(temporary.CStr());
  return result;
}
