// Running one outside command through the command interpreter that COMSPEC names.
#include "relay/run_command.h"

#include "core/console.h"
#include "core/environment.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "relay/fatal_stop.h"
#include "relay/unmapped_drive.h"

int CommandExitStatus = -1;

namespace {

// The interpreter program: COMSPEC, looked up anew for every command, of which the first
// kInterpreterPathMax characters count.
Text<kInterpreterPathMax> InterpreterProgram() {
  return Text<kInterpreterPathMax>(EnvironmentValue("COMSPEC"));
}

}  // namespace

Joined InterpreterNotStartedLine() {
  const Text<kInterpreterPathMax> program = InterpreterProgram();
  if (program.Empty()) {
    return "COMSPEC is not set: it names the command interpreter (doscmd) that runs Recvzip and "
           "Split.";
  }
  const Joined named = "COMSPEC names " + program;
  if (OnUnmappedDrive(program)) return named + " " + UnmappedDriveWords(program) + ".";
  if (RunState.DosStatus == kDosFileNotFound || RunState.DosStatus == kDosPathNotFound) {
    return named + ", which is not there: it must name the command interpreter (doscmd).";
  }
  if (RunState.DosStatus == kDosAccessDenied) {
    return named + ", which cannot be run: it is not an executable program.";
  }
  return named + ", which could not be started (DOS error " + DecimalText(RunState.DosStatus) +
         ").";
}

void FatalInterpreterNotStarted() {
  FatalNotFoundBecause(InterpreterNotStartedLine());
}

void SayHowTheInterpreterEnded(const char* program) {
  SayLine("The command interpreter COMSPEC=" + InterpreterProgram() +
          " ran the command and ended with exit status " + DecimalText(CommandExitStatus) + ": " +
          program +
          "'s own line above says why; without one, run parlowen-check to see whether "
          "it can run " +
          program + ".");
}

void SayHowTheCommandFailed(const char* program) {
  if (RunState.DosStatus > 0) {
    SayLine(InterpreterNotStartedLine());
  } else if (CommandExitStatus != 0) {
    SayHowTheInterpreterEnded(program);
  }
}

namespace {

// The first line of what a command wrote to its standard error, control bytes shown as '?'.
Joined FirstLineOf(const char* errors) {
  Joined line;
  for (const char* c = errors; *c != '\0' && *c != '\r' && *c != '\n'; ++c) line.Append(*c);
  return ShownSafely(line);
}

// What becomes of what a command writes to its standard error.
enum class Errors { kShown, kKeptAndShown, kKeptOnly };

void RunCommandKeeping(const Joined& tail, Errors errorsGo) {
  CommandExitStatus = -1;
  CommandErrors = Joined();
  const Text<kInterpreterPathMax> program = InterpreterProgram();
  if (program.Empty()) {
    RunState.DosStatus = kDosFileNotFound;
    LogCommand(tail, kDosFileNotFound, -1);
    return;
  }
  // The tail is handed over whole, as built, as the interpreter's one argument.
  const char* const arguments[1] = {tail.CStr()};
  int exitStatus = -1;
  char errors[Joined::kCapacity + 1] = "";
  const int code = errorsGo == Errors::kShown
                       ? DosExec(program.CStr(), 1, arguments, kNoHandle, kNoHandle, exitStatus)
                       : DosExecKeepingErrors(program.CStr(), 1, arguments, exitStatus, errors,
                                              sizeof errors, errorsGo == Errors::kKeptAndShown);
  RunState.DosStatus = static_cast<int16_t>(code);
  if (code == kDosOk) CommandExitStatus = exitStatus;
  CommandErrors = FirstLineOf(errors);
  LogCommand(tail, code, exitStatus);
}

}  // namespace

Joined CommandErrors;

void RunCommand(const Joined& tail) {
  RunCommandKeeping(tail, Errors::kShown);
}

void RunCommandKeepingErrors(const Joined& tail) {
  RunCommandKeeping(tail, Errors::kKeptAndShown);
}

void RunCommandQuietly(const Joined& tail) {
  RunCommandKeeping(tail, Errors::kKeptOnly);
}

Joined WhyTheCommandFailed() {
  if (!CommandErrors.Empty()) return CommandErrors;
  if (RunState.DosStatus > 0) return InterpreterNotStartedLine();
  return "the command interpreter COMSPEC=" + InterpreterProgram() + " ended with exit status " +
         DecimalText(CommandExitStatus);
}

bool CommandSucceeded() {
  return RunState.DosStatus == 0 && CommandExitStatus == 0;
}

namespace {

// Set by RunWithInputFile when the interpreter ran nothing for "<FILE>NUL".
bool InputNameEndsAtBlank = false;

// The tail with a blank before its closing ">NUL".
Joined BlankBeforeOutput(const Joined& tail) {
  constexpr int kOutputLength = 4;  // ">NUL"
  Joined spaced;
  spaced.Append(tail.Data(), tail.Length() - kOutputLength);
  spaced.Append(' ');
  spaced.Append(tail.Data() + tail.Length() - kOutputLength, kOutputLength);
  return spaced;
}

}  // namespace

void RunWithInputFile(const Joined& tail, bool (*ran)()) {
  if (InputNameEndsAtBlank) {
    RunCommand(BlankBeforeOutput(tail));
    return;
  }
  RunCommand(tail);
  if (ran == nullptr || !CommandSucceeded() || ran()) return;
  InputNameEndsAtBlank = true;
  RunCommand(BlankBeforeOutput(tail));
}
