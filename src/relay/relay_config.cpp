// The relay configuration: the reader by value, and parlowen's lookup over it (relay_config.h).
#include "relay/relay_config.h"

#include "core/console.h"
#include "core/directory_search.h"
#include "core/environment.h"
#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/numbers.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "platform/dos.h"
#include "relay/fatal_stop.h"
#include "relay/unmapped_drive.h"

namespace {

constexpr int kNsvDirLine = 4;

bool EndsWord(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// Passes over `count` lines; gives 0 or the first read error.
int SkipLines(TextFile& in, int32_t count) {
  for (int32_t skipped = 0; skipped < count && IoResult == 0; ++skipped) SkipLineOf(in);
  return IoResult;
}

// Closes the channel; gives the earlier error when there was one, else the close's.
int CloseAfter(TextFile& in, int earlier) {
  IoResult = 0;
  CloseFile(in);
  const int closing = IoResult;
  IoResult = 0;
  return earlier != 0 ? earlier : closing;
}

// The NSV directory of line 4 by parlowen's rules; the outcome says why there is none.
RelayConfigOutcome TakeNsvDir(const RelayConfigPlace& place, const RelayBlock& block,
                              Joined& nsvDir, Joined& problem) {
  const Joined word = FirstWord(block.Lines[kNsvDirLine - 1]);
  if (word.Empty()) {
    problem = NoNsvDirLine(place, block);
    return RelayConfigOutcome::kNoNsvDir;
  }
  if (!NsvDirFits(word)) {
    problem = NsvDirTooLongLine(word);
    return RelayConfigOutcome::kNsvDirTooLong;
  }
  nsvDir = ClosedDirectory(word);
  return RelayConfigOutcome::kRead;
}

// A host path ("/home/op/n1/Recvzip.CFG") where a DOS path is expected: it is read as a path of
// the current drive. The words say so when the host path names a file, with its DOS path under
// the drive map; "" when it names none.
Joined HostPathWords(const Joined& path) {
  if (path.Empty() || path[0] != '/' || !DosIsHostFile(path.CStr())) return "";
  char dosPath[kDosPathMax + 1];
  if (DosPathFromHost(path.CStr(), dosPath, sizeof dosPath) == kDosOk) {
    return Joined(", a host path: give its DOS path, ") + dosPath + ".";
  }
  return ", a host path outside every mapped drive: map a drive onto its directory in "
         "PARLOWEN_DRIVES and give its DOS path.";
}

// Whether a directory stands under the path (a search for directories also finds files).
bool IsDirectory(const Joined& path) {
  DosSearchRec entry;
  return FindEntry(Text<79>(path), kAttrDirectory, entry) && (entry.Attr & kAttrDirectory) != 0;
}

void ShowNetworkNumber() {
  Say("Net Num:-> ");
  SayNumber(RunState.NetNum);
  Say("...");
}

// Parlowen's lookup. The network number is shown where a mode shows it, between the opening of
// the file and the reading of its lines; a failed open, read or close stops the run by the
// I/O-error rule.
void LookUpIntoRunState(bool showNetworkNumber) {
  const RelayConfigPlace place = RelayConfigFromEnvironment();
  RunState.ConfigPath = place.Path;
  // An ordinary file only: a hidden or system file or a directory counts as missing.
  SearchFirst(Text<kRelayConfigPathMax>(RunState.ConfigPath), kAttrArchive);
  if (RunState.DosStatus > 0) FatalNotFoundBecause(ConfigNotFoundLine(place));
  IoResult = OpenRelayConfig(place, RunState.InFile);
  CheckIo();
  RunState.NsvDir.Clear();
  RunState.NetNumCode = place.NetNumCode;
  RunState.NetNum = place.NetNum;
  if (showNetworkNumber) ShowNetworkNumber();
  RelayBlock block;
  IoResult = ReadRelayBlock(place, RunState.InFile, kNsvDirLine, block);
  CheckIo();
  Joined nsvDir;
  Joined problem;
  if (TakeNsvDir(place, block, nsvDir, problem) != RelayConfigOutcome::kRead) {
    // Without a directory word NsvDir would be "\", the root of the current drive; a cut one
    // would be a wrong directory: every file of the run would go there, so the run stops.
    SayLineEnd();
    SayLine(problem);
    DosExit(1);
  }
  RunState.NsvDir = nsvDir;
  RunState.ThisNode = NodeNumberOfLine(block.Lines[0]);
}

}  // namespace

RelayConfigPlace RelayConfigFromEnvironment() {
  RelayConfigPlace place;
  const Text<255> named = EnvironmentValue("Recvzip");
  place.Path = named.Empty() ? Text<255>("Recvzip.CFG") : named;
  int16_t code = 0;
  const int32_t value = TextToNumber(EnvironmentValue("WWIV_NET"), code);
  place.NetNumCode = code;
  place.NetNum = code == 0 ? Low16(value) : 0;
  return place;
}

int16_t RelayBlockNumber(const RelayConfigPlace& place) {
  return place.NetNumCode == 0 && place.NetNum > 0 ? place.NetNum : 0;
}

int OpenRelayConfig(const RelayConfigPlace& place, TextFile& in) {
  const int earlier = IoResult;
  IoResult = 0;
  BindFile(in, Text<kRelayConfigPathMax>(place.Path));
  OpenForReading(in);
  const int result = IoResult;
  IoResult = earlier;
  return result;
}

int ReadRelayBlock(const RelayConfigPlace& place, TextFile& in, int lines, RelayBlock& block) {
  const int earlier = IoResult;
  IoResult = 0;
  for (Joined& line : block.Lines) line.Clear();
  int result = SkipLines(in, kRelayBlockLines * static_cast<int32_t>(RelayBlockNumber(place)));
  block.Reached = result == 0 && PeekChar(in) >= 0;
  if (result == 0) result = IoResult;
  for (int n = 0; n < lines && n < kRelayBlockLines && result == 0; ++n) {
    block.Lines[n] = ReadTextLineFrom(in, 255);
    result = IoResult;
  }
  result = CloseAfter(in, result);
  IoResult = earlier;
  return result;
}

Joined FirstWord(const Joined& line) {
  Joined word;
  for (int i = 0; i < line.Length() && !EndsWord(line[i]); ++i) word.Append(line[i]);
  return word;
}

Joined ClosedDirectory(const Joined& word) {
  Joined dir = word;
  if (!dir.Empty() && dir.Last() != '\\') dir.Append('\\');
  return dir;
}

int32_t NodeNumberOfLine(const Joined& line) {
  int16_t code = 0;
  const int32_t number = TextToNumber(FirstWord(line), code);
  return code == 0 && number >= 1 && number <= 65535 ? number : 0;
}

bool NsvDirFits(const Joined& word) {
  const bool closed = !word.Empty() && word.Last() == '\\';
  return word.Length() + (closed ? 0 : 1) <= kNsvDirMax;
}

Joined NoNsvDirLine(const RelayConfigPlace& place, const RelayBlock& block) {
  const int16_t number = RelayBlockNumber(place);
  if (!block.Reached && number > 0) {
    const int32_t first = kRelayBlockLines * static_cast<int32_t>(number) + 1;
    return "No block " + NumberToText(number, 6) + " in " + place.Path + ": the file ends before " +
           "line " + NumberToText(first, 11) +
           "; set WWIV_NET to the number of a network it holds.";
  }
  return "No NSV directory in block " + NumberToText(RelayBlockNumber(place), 6) + " of " +
         place.Path + ": line 4 of the block is missing or empty (lines must end in CR LF).";
}

Joined ConfigNotFoundLine(const RelayConfigPlace& place) {
  const bool directory = IsDirectory(place.Path);
  if (EnvironmentValue("Recvzip").Empty()) {
    const Joined here =
        "RECVZIP is not set, and the current directory " + SplitPath(ExpandPath(place.Path)).Dir;
    if (directory) {
      return here +
             " holds a directory Recvzip.CFG, not the configuration file: run in the "
             "node's directory, or set RECVZIP to its DOS path.";
    }
    return here +
           " holds no Recvzip.CFG: run in the node's directory, or set RECVZIP to its DOS path.";
  }
  const Joined named = "RECVZIP names " + place.Path;
  if (directory) return named + ", which is a directory: it must name the configuration file.";
  const Joined hostPath = HostPathWords(place.Path);
  if (!hostPath.Empty()) return named + hostPath;
  if (OnUnmappedDrive(place.Path)) return named + " " + UnmappedDriveWords(place.Path) + ".";
  return named + ", which is not there (an ordinary file is needed).";
}

Joined NsvDirTooLongLine(const Joined& word) {
  return "Relay directory too long (at most 29 characters): " + word;
}

RelayConfigResult LookUpRelayConfig(const RelayConfigPlace& place, RelayConfig& config) {
  RelayConfigResult result;
  config = RelayConfig();
  config.Place = place;
  DosSearchRec entry;
  if (!FindEntry(Text<kRelayConfigPathMax>(place.Path), kAttrArchive, entry)) {
    result.Outcome = RelayConfigOutcome::kMissing;
    result.Problem = place.Path + " not found (an ordinary file is needed)";
    return result;
  }
  TextFile in;
  result.DosError = OpenRelayConfig(place, in);
  if (result.DosError != 0) {
    result.Outcome = RelayConfigOutcome::kOpenFailed;
    result.Problem =
        "cannot open " + place.Path + " (DOS error " + DecimalText(result.DosError) + ")";
    return result;
  }
  result.DosError = ReadRelayBlock(place, in, kRelayBlockLines, config.Block);
  if (result.DosError != 0) {
    result.Outcome = RelayConfigOutcome::kReadFailed;
    result.Problem =
        "cannot read " + place.Path + " (DOS error " + DecimalText(result.DosError) + ")";
    return result;
  }
  result.Outcome = TakeNsvDir(place, config.Block, config.NsvDir, result.Problem);
  return result;
}

void ReadRelayConfig() {
  LookUpIntoRunState(true);
}

void ReadRelayConfigQuietly() {
  LookUpIntoRunState(false);
}

void ReadConfiguration() {
  Say("Reading Recvzip Config...");
  ReadRelayConfig();
  SayLine("Done.");
}

int16_t ConfigBlock() {
  RelayConfigPlace place;
  place.NetNumCode = RunState.NetNumCode;
  place.NetNum = RunState.NetNum;
  return RelayBlockNumber(place);
}
