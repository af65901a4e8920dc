// Start-up and the command-line front end: clear the screen, check the words of the command
// line, and show the usage screen, refuse the switch, or hand over to exactly one mode.
#include "front/dispatch.h"

#include "core/console.h"
#include "core/directory_search.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/today.h"
#include "core/version.h"
#include "front/usage_screen.h"
#include "platform/dos.h"
#include "receive/receive_scan.h"
#include "send/staged_setup.h"
#include "send/whole_send.h"

namespace {

// Command-line word n, its first `Capacity` characters.
template <int Capacity>
Text<Capacity> Word(int n) {
  char chars[Capacity + 1];
  DosParamStr(n, chars, sizeof chars);
  return Text<Capacity>(chars);
}

// True when word n is exactly the switch or option: the same length and the same bytes.
bool WordIs(int n, const char* expected) {
  char chars[16];
  int length = DosParamStr(n, chars, sizeof chars);
  return length < static_cast<int>(sizeof chars) && Text<15>(chars) == expected;
}

// The host's conventions for a program's one word: "--help" and "--version" answer on standard
// output and leave the screen as it is. Any other word, and these among others, keeps its
// meaning.
bool IsHelpRequest(int words) {
  return words == 1 && WordIs(1, "--help");
}
bool IsVersionRequest(int words) {
  return words == 1 && WordIs(1, "--version");
}

// Forward slashes in the file word are read as backslashes, the directory separator of every
// path the program builds.
Text<79> WithBackslashes(const Text<79>& word) {
  Text<79> result;
  for (int i = 0; i < word.Length(); ++i) result.Append(word[i] == '/' ? '\\' : word[i]);
  return result;
}

void StartRun() {
  RunState.DosStatus = 0;
  KeepToday();
}

void ShowBannerAndEmptyLine() {
  ShowBanner();
  SayLine("");
}

void DispatchOneWord() {
  ShowBannerAndEmptyLine();
  if (WordIs(1, "-r")) {
    SayLine("Recieving Mode Activated!");
    ReceiveScan();
  } else {
    SayLine("Invalid Parameters!");
  }
}

void DispatchThreeWords() {
  ShowBannerAndEmptyLine();
  if (WordIs(1, "-s")) {
    TakeSendArguments();
    WholeSend();
  } else if (WordIs(1, "-p")) {
    TakeSendArguments();
    StagedSetup();
  } else {
    SayLine("Invalid Parameters!");
  }
}

}  // namespace

void TakeSendArguments() {
  RunState.FileName = WithBackslashes(Word<79>(3));
  RunState.Node = Word<6>(2);
  SearchFirst(RunState.FileName, kAttrArchive);
  RunState.FileSize = RunState.Found.Size;
}

void Dispatch() {
  int words = DosParamCount();
  if (IsVersionRequest(words)) {
    WriteVersionText("parlowen");
    return;
  }
  if (IsHelpRequest(words)) {
    ShowHelp();
    return;
  }
  ClearScreen();
  StartLog();
  if (words < 1) {
    ShowUsage();
  } else if (words > 3) {
    ShowUsage();
  } else if (words == 2) {
    ShowUsage();
  } else if (words == 1) {
    DispatchOneWord();
  } else {
    DispatchThreeWords();
  }
}

int ProgramMain(int argc, char** argv) {
  DosStartUp(argc, argv);
  StartRun();
  Dispatch();
  return 0;
}
