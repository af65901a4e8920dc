// Console writes: the screen is the DOS console (standard error); each write leaves its result
// pending and is checked at once, at the caller's place. What reaches the screen also goes to
// the run's log, a line at a time.
#include "core/console.h"

#include "core/io_check.h"
#include "core/log.h"
#include "core/numbers.h"
#include "platform/dos.h"

namespace {

bool MidLine = false;

void ConsoleWrite(const char* chars, int count, std::source_location where) {
  if (IoResult == 0) IoResult = DosConsoleWrite(chars, count);
  CheckIo(where);
  LogConsoleText(chars, count);
  if (count > 0) MidLine = true;
}

}  // namespace

void ClearScreen(std::source_location where) {
  if (IoResult == 0) IoResult = DosConsoleClear();
  CheckIo(where);
}

void Say(const Joined& text, std::source_location where) {
  ConsoleWrite(text.Data(), text.Length(), where);
}

void SayNumber(int32_t value, std::source_location where) {
  Say(NumberToText(value, Joined::kCapacity), where);
}

void SayLineEnd(std::source_location where) {
  if (IoResult == 0) IoResult = DosConsoleWrite("\r\n", 2);
  CheckIo(where);
  MidLine = false;
  LogConsoleLineEnd();
}

void SayLine(const Joined& text, std::source_location where) {
  Say(text, where);
  SayLineEnd(where);
}

bool ConsoleMidLine() {
  return MidLine;
}

Joined ShownSafely(const Joined& text) {
  Joined shown;
  for (int i = 0; i < text.Length(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    const bool control = code < 32 || (code >= 127 && code < 160);
    shown.Append(control ? '?' : text[i]);
  }
  return shown;
}
