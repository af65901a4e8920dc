// The run's log. Its lines are built in fixed buffers and each goes to the file in one append
// (DosAppendWhole), the file opened anew for every line: runs at once interleave only whole
// lines, and a log renamed away by a rotation is left alone from the next line on.
#include "core/log.h"

#include "core/console.h"
#include "core/environment.h"
#include "core/numbers.h"
#include "core/today.h"
#include "core/version.h"
#include "platform/dos.h"

namespace {

struct LogLine {
  char Chars[kLogLineMax];
  int Length = 0;
};

// The file of PARLOWEN_LOG; empty when the run keeps no log.
Text<255> LogPath;
// A log was named and every line so far could be written.
bool Keeping = false;
// "-r", "-s", "-p", or "--" for a run in no mode.
Text<2> Mode;
// The console line being written, as far as it has come.
LogLine Pending;
// The first failure, said on the console once the console is at the start of a line.
int FailedCode = 0;
bool FailureToSay = false;
// A stop's cause given in the middle of a console line, written after the line.
Joined CauseToWrite;

void Append(LogLine& line, char c) {
  // The last byte is kept for the line end.
  if (line.Length >= kLogLineMax - 1) return;
  const auto code = static_cast<unsigned char>(c);
  line.Chars[line.Length++] = (code < 32 || code == 127) ? '?' : c;
}

void Append(LogLine& line, const char* chars, int count) {
  for (int i = 0; i < count; ++i) Append(line, chars[i]);
}

void Append(LogLine& line, const char* chars) {
  while (*chars != '\0') Append(line, *chars++);
}

void AppendTwoDigits(LogLine& line, int value) {
  Append(line, static_cast<char>('0' + value / 10 % 10));
  Append(line, static_cast<char>('0' + value % 10));
}

// "M DD Mon HH:MM:SS [PID] MODE ".
void AppendPrefix(LogLine& line, char mark) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const ClockReading now = ReadClock();
  Append(line, mark);
  Append(line, ' ');
  AppendTwoDigits(line, now.Day);
  Append(line, ' ');
  Append(line, now.Month >= 1 && now.Month <= 12 ? kMonths[now.Month - 1] : "???");
  Append(line, ' ');
  AppendTwoDigits(line, now.Hour);
  Append(line, ':');
  AppendTwoDigits(line, now.Minute);
  Append(line, ':');
  AppendTwoDigits(line, now.Second);
  Append(line, " [");
  Append(line, DecimalText(DosProcessId()).CStr());
  Append(line, "] ");
  Append(line, Mode.CStr());
  Append(line, ' ');
}

// FailedCode for a PARLOWEN_LOG too long to name a file whole.
constexpr int kLogNameTooLong = -1;

void SayFailure() {
  FailureToSay = false;
  if (FailedCode == kLogNameTooLong) {
    SayLine("Log " + ShownSafely(Text<60>(LogPath.CStr())) +
            "... cannot be written: its name is longer than 255 characters; the run goes on "
            "without it.");
    return;
  }
  SayLine("Log " + ShownSafely(LogPath) + " cannot be written: DOS error " +
          DecimalText(FailedCode) + "; the run goes on without it.");
}

// Appends one line; the first that fails ends the log, and the console says so when it may.
void WriteLine(char mark, const char* text, int count, bool maySay = true) {
  if (!Keeping) return;
  LogLine line;
  AppendPrefix(line, mark);
  if (count == 0) --line.Length;  // an empty console line: no blank after the mode
  Append(line, text, count);
  line.Chars[line.Length++] = '\n';
  const int code = DosAppendWhole(LogPath.CStr(), line.Chars, line.Length);
  if (code == kDosOk) return;
  Keeping = false;
  FailedCode = code;
  FailureToSay = maySay;
  // In the middle of a console line the failure waits for its end.
  if (FailureToSay && Pending.Length == 0) SayFailure();
}

void WriteLine(char mark, const Joined& text, bool maySay = true) {
  WriteLine(mark, text.Data(), text.Length(), maySay);
}

void WritePending(bool maySay) {
  const LogLine shown = Pending;
  Pending.Length = 0;
  WriteLine('-', shown.Chars, shown.Length, maySay);
}

bool WordIs(int n, const char* expected) {
  char word[4];
  return DosParamStr(n, word, sizeof word) < static_cast<int>(sizeof word) &&
         Text<3>(word) == expected;
}

Text<2> RunMode() {
  const int words = DosParamCount();
  if (words == 1 && WordIs(1, "-r")) return "-r";
  if (words == 3 && WordIs(1, "-s")) return "-s";
  if (words == 3 && WordIs(1, "-p")) return "-p";
  return "--";
}

// "start: parlowen 0.1: parlowen WORDS in D:\DIR\".
void WriteStartLine() {
  LogLine text;
  Append(text, "start: parlowen ");
  Append(text, kParlowenVersion);
  Append(text, ": parlowen");
  for (int n = 1; n <= DosParamCount(); ++n) {
    char word[256];
    DosParamStr(n, word, sizeof word);
    Append(text, ' ');
    Append(text, word);
  }
  const char drive = DosCurrentDrive();
  char dir[256] = "";
  DosCurrentDir(drive, dir, sizeof dir);
  Append(text, " in ");
  Append(text, drive);
  Append(text, ":\\");
  Append(text, dir);
  if (dir[0] != '\0') Append(text, '\\');
  WriteLine('=', text.Chars, text.Length);
}

void WriteCauseAfterItsLine(bool maySay) {
  if (CauseToWrite.Empty()) return;
  const Joined cause = CauseToWrite;
  CauseToWrite.Clear();
  WriteLine('!', cause, maySay);
}

void EndLog(int status) {
  if (Pending.Length > 0) WritePending(false);
  WriteCauseAfterItsLine(false);
  WriteLine('=', "end: exit status " + DecimalText(status), false);
}

}  // namespace

void StartLog() {
  LogPath = EnvironmentValue("PARLOWEN_LOG");
  Keeping = !LogPath.Empty();
  if (!Keeping) return;
  // Cut to 255 characters it would name another file: no log, and the console says so.
  if (EnvironmentValueLength("PARLOWEN_LOG") > Text<255>::kCapacity) {
    Keeping = false;
    FailedCode = kLogNameTooLong;
    SayFailure();
    return;
  }
  Mode = RunMode();
  Pending.Length = 0;
  DosAtExit(EndLog);
  WriteStartLine();
}

void LogConsoleText(const char* chars, int count) {
  if (Keeping) Append(Pending, chars, count);
}

void LogConsoleLineEnd() {
  if (Keeping) WritePending(true);
  WriteCauseAfterItsLine(true);
  if (FailureToSay) SayFailure();
}

void LogCommand(const Joined& tail, int startCode, int exitStatus) {
  if (!Keeping) return;
  const Joined ending = startCode == kDosOk ? ": exit " + DecimalText(exitStatus)
                                            : ": not started, DOS error " + DecimalText(startCode);
  LogLine text;
  Append(text, "exec ");
  Append(text, tail.Data(), tail.Length());
  Append(text, ending.Data(), ending.Length());
  WriteLine('$', text.Chars, text.Length);
}

void LogStopCause(const Joined& text) {
  if (!Keeping) return;
  CauseToWrite = text;
  if (Pending.Length == 0) WriteCauseAfterItsLine(true);
}

void LogOutsideProgramLine(const Joined& text) {
  if (!Keeping) {
    LogPath = EnvironmentValue("PARLOWEN_LOG");
    if (LogPath.Empty()) return;
    Keeping = true;
    Mode = "--";
  }
  // An outside program's log fails quietly: its own console line has been written already.
  WriteLine('>', text, false);
}

void LogOutcome(const Joined& text) {
  WriteLine('+', text);
}

void LogJoined(const Joined& file, int64_t bytes, int parts) {
  LogOutcome("joined " + file + ": " + DecimalText(bytes) + " bytes, " + DecimalText(parts) +
             " part(s)");
}

void LogWaiting(const Joined& file, const Joined& why) {
  LogOutcome("waiting " + file + ": " + why);
}

void LogLeftAlone(const Joined& header, const Joined& why) {
  LogOutcome("left alone " + header + ": " + why);
}

void LogPartSent(const Joined& file, int part, int parts, const Joined& node) {
  LogOutcome("part " + DecimalText(part) + " of " + DecimalText(parts) + " of " + file +
             " sent to node " + node);
}

void LogTransferFinished(const Joined& file, int parts, const Joined& node) {
  LogOutcome("transfer finished " + file + ": " + DecimalText(parts) +
             " part(s) and the rejoin header sent to node " + node);
}

void LogSent(const Joined& file, int64_t bytes, int parts, const Joined& node) {
  LogOutcome("sent " + file + " to node " + node + ": " + DecimalText(bytes) + " bytes, " +
             DecimalText(parts) + " part(s)");
}

void LogSetUp(const Joined& file, int parts, const Joined& node) {
  // One step a part and one for the rejoin header, the first on a later day.
  LogOutcome("set up " + file + " for node " + node + ": " + DecimalText(parts) +
             " part(s), one a day from the next -r on a later day: the last step on " +
             DateInDays(parts + 1) + " at the soonest");
}
