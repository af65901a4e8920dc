// The relay configuration lookup: the network number from WWIV_NET and, from the relay tool's
// own configuration file, the directory in which it leaves what it receives (NsvDir).
//
// The file holds one block of five lines per network, network 0 first; line 4 of a block holds
// that network's directory as its first word.
#include "relay/relay_config.h"

#include "core/console.h"
#include "core/directory_search.h"
#include "core/environment.h"
#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "platform/dos.h"
#include "relay/fatal_stop.h"

namespace {

constexpr int kLinesPerBlock = 5;
constexpr int kLinesBeforeDirectory = 3;

// Recvzip names the file; without it, "Recvzip.CFG" in the current directory.
void ChooseConfigPath() {
  const Text<255> named = EnvironmentValue("Recvzip");
  RunState.ConfigPath = named.Empty() ? Text<255>("Recvzip.CFG") : named;
}

// An ordinary file only: a hidden or system file or a directory counts as missing.
void RequireConfigFile() {
  SearchFirst(Text<79>(RunState.ConfigPath), kAttrArchive);
  if (RunState.DosStatus > 0) FatalNotFound();
}

void OpenConfigFile() {
  BindFile(RunState.InFile, Text<79>(RunState.ConfigPath));
  OpenForReading(RunState.InFile);
  CheckIo();
}

// WWIV_NET as a number; 0 when absent or not a number, else its low 16 bits.
void TakeNetworkNumber() {
  int16_t code = 0;
  const int32_t value = TextToNumber(EnvironmentValue("WWIV_NET"), code);
  RunState.NetNumCode = code;
  RunState.NetNum = code == 0 ? Low16(value) : 0;
}

void ShowNetworkNumber() {
  Say("Net Num:-> ");
  SayNumber(RunState.NetNum);
  Say("...");
}

void SkipConfigLines(int32_t count) {
  for (int32_t skipped = 1; skipped <= count; ++skipped) {
    RunState.ConfigIndex = Low16(skipped);
    SkipLine();
    CheckIo();
  }
}

// Passes over the blocks of the networks before NetNum, then to line 4 of its block, and reads
// that line. At the end of the file the line reads as empty.
void ReadDirectoryLine() {
  SkipConfigLines(kLinesPerBlock * static_cast<int32_t>(ConfigBlock()));
  RunState.ConfigLine.Clear();
  SkipConfigLines(kLinesBeforeDirectory);
  RunState.ConfigLine = ReadTextLine(255);
  CheckIo();
}

bool EndsDirectoryWord(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// The first word of the directory line into NsvDir; leaves its length in ConfigIndex.
void TakeDirectoryWord() {
  RunState.ConfigIndex = 0;
  RunState.ConfigStop = 0;
  RunState.NsvDir.Clear();
  const Text<255>& line = RunState.ConfigLine;
  while (RunState.ConfigStop == 0 && RunState.ConfigIndex < line.Length()) {
    const char c = line[RunState.ConfigIndex];
    if (EndsDirectoryWord(c)) {
      RunState.ConfigStop = 1;
    } else {
      RunState.NsvDir.Append(c);
      ++RunState.ConfigIndex;
    }
  }
}

void CloseConfigFile() {
  CloseFile(RunState.InFile);
  CheckIo();
}

// A directory that NsvDir cannot hold whole with its closing backslash would send every file
// of the run to a cut, wrong directory: the run stops instead.
void RequireDirectoryFits() {
  const int wordLength = RunState.ConfigIndex;
  const bool closed = wordLength > 0 && RunState.ConfigLine[wordLength - 1] == '\\';
  const int needed = wordLength + (closed ? 0 : 1);
  if (needed <= Text<30>::kCapacity) return;
  Joined word;
  word.Assign(RunState.ConfigLine.Data(), wordLength);
  SayLineEnd();
  SayLine("Relay directory too long (at most 29 characters): " + word);
  DosExit(1);
}

// Without a directory word, NsvDir would become "\", the root of the current drive, and every
// file of the run would be looked for or written there: the run stops instead, naming the file
// and the block. (A file saved with LF line ends is one long line to the lookup.)
void RequireDirectoryWord() {
  if (RunState.ConfigIndex > 0) return;
  SayLineEnd();
  SayLine("No NSV directory in block " + NumberToText(ConfigBlock(), 6) + " of " +
          RunState.ConfigPath +
          ": line 4 of the block is missing or empty (lines must end in CR LF).");
  DosExit(1);
}

void CloseWithBackslash() {
  if (RunState.NsvDir.Empty() || RunState.NsvDir.Last() != '\\') RunState.NsvDir.Append('\\');
}

// The lookup; the network number is shown where a mode shows it, between the opening of the
// file and the reading of its lines.
void LookUpRelayConfig(bool showNetworkNumber) {
  ChooseConfigPath();
  RequireConfigFile();
  OpenConfigFile();
  RunState.NsvDir.Clear();
  RunState.ConfigIndex = 0;
  TakeNetworkNumber();
  if (showNetworkNumber) ShowNetworkNumber();
  ReadDirectoryLine();
  TakeDirectoryWord();
  CloseConfigFile();
  RequireDirectoryWord();
  RequireDirectoryFits();
  CloseWithBackslash();
}

}  // namespace

void ReadRelayConfig() {
  LookUpRelayConfig(true);
}

void ReadRelayConfigQuietly() {
  LookUpRelayConfig(false);
}

void ReadConfiguration() {
  Say("Reading Recvzip Config...");
  ReadRelayConfig();
  SayLine("Done.");
}

int16_t ConfigBlock() {
  return RunState.NetNumCode == 0 && RunState.NetNum > 0 ? RunState.NetNum : 0;
}
