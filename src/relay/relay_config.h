// The relay configuration: the relay tool's own file, and the one reader of it that parlowen,
// recvzip.exe, relaynet, parlowen-status and parlowen-check share.
//
// The file is a text file (a line ends at a CR; one LF right after the CR belongs to the line
// end) of blocks of five lines, one block per network, network 0 first: block k is lines 5k+1
// to 5k+5. The lines of a block:
//   1 this node's number          2 the network's name        3 the network directory
//   4 the non-source-verified files directory (NSV)          5 the mail directory
// A directory is the first word of its line: the characters up to, not including, the first
// blank, CR or LF.
//
// Two layers:
//   - The reader by value (RelayConfigFromEnvironment, LookUpRelayConfig and the rules under
//     them) takes its inputs and gives its outputs as small values: it writes no console line
//     and does not touch RunState. The tools use it.
//   - Parlowen's lookup (ReadRelayConfig, ReadConfiguration) is built on it and leaves its
//     results in RunState with the program's console lines.
#pragma once

#include <cstdint>

#include "core/text.h"

struct TextFile;

// ---- The reader by value -------------------------------------------------------------------

// Where the configuration is and which block of it is this network's.
struct RelayConfigPlace {
  Text<255> Path;          // the file: Recvzip's value, or "Recvzip.CFG" when that is empty
  int16_t NetNumCode = 1;  // TextToNumber's result code for WWIV_NET: 0 when it was a number
  int16_t NetNum = 0;      // WWIV_NET's low 16 bits; 0 when it is not a number
};

// The place as the environment gives it (Recvzip and WWIV_NET, by the environment rule).
RelayConfigPlace RelayConfigFromEnvironment();
// The block the place reads: NetNum when it is a number above 0, else 0.
int16_t RelayBlockNumber(const RelayConfigPlace& place);

inline constexpr int kRelayBlockLines = 5;
// The characters of the configuration's path that count: a longer path is cut there.
inline constexpr int kRelayConfigPathMax = 79;
// The longest NSV directory that works, its closing backslash included: parlowen keeps 30
// characters of it.
inline constexpr int kNsvDirMax = 30;

// The lines of a block as read, each its first 255 characters; a line past the end of the file
// is empty.
struct RelayBlock {
  Joined Lines[kRelayBlockLines];
  // Whether the file goes on past the earlier blocks: false when it ends before this block.
  bool Reached = false;
};

// Binds `in` to the place's file (its first kRelayConfigPathMax characters) and opens it for
// reading. Gives 0, or the DOS error of the open (the channel then stays closed).
int OpenRelayConfig(const RelayConfigPlace& place, TextFile& in);
// From the start of the opened file: passes over the blocks before the place's block, reads the
// first `lines` lines of that block into `block` (the others stay empty), and closes `in`.
// Gives 0, or the DOS error of the first read or close that failed; `in` is closed either way.
int ReadRelayBlock(const RelayConfigPlace& place, TextFile& in, int lines, RelayBlock& block);

// The first word of a line: up to, not including, the first blank, CR or LF.
Joined FirstWord(const Joined& line);
// A directory word closed with a backslash (an empty word stays empty).
Joined ClosedDirectory(const Joined& word);
// The node number of line 1: 1 to 65535, or 0 when the first word is no such number.
int32_t NodeNumberOfLine(const Joined& line);
// Whether an NSV directory word fits in the kNsvDirMax characters with its closing backslash.
bool NsvDirFits(const Joined& word);

// What a lookup found, in order of the steps: the file missing (or only a hidden or system file
// or a directory of that name), not opened, not read, or read but without a usable NSV
// directory.
enum class RelayConfigOutcome : uint8_t {
  kRead,
  kMissing,
  kOpenFailed,
  kReadFailed,
  kNoNsvDir,
  kNsvDirTooLong,
};

struct RelayConfig {
  RelayConfigPlace Place;
  RelayBlock Block;  // all five lines
  Joined NsvDir;     // line 4's first word closed with a backslash; empty unless kRead
};

struct RelayConfigResult {
  RelayConfigOutcome Outcome = RelayConfigOutcome::kRead;
  int DosError = 0;  // kOpenFailed, kReadFailed: the DOS error
  Joined Problem;    // not kRead: one line saying what is wrong, naming the file (no program name)
};

// The whole lookup for the place, through a search and a channel of its own: the file, its
// block, and the NSV directory by parlowen's rules. The console and RunState are not touched.
RelayConfigResult LookUpRelayConfig(const RelayConfigPlace& place, RelayConfig& config);

// The refusals of a block without a usable NSV directory, as parlowen words them.
Joined NoNsvDirLine(const RelayConfigPlace& place, const RelayBlock& block);
Joined NsvDirTooLongLine(const Joined& word);
// Why the configuration file of the place was not found, and what to do: the variable, the path
// tried (a host path given for it, a drive the map leaves out). The lookup's fatal stop logs it;
// parlowen-check says it.
Joined ConfigNotFoundLine(const RelayConfigPlace& place);

// ---- Parlowen's lookup, over RunState --------------------------------------------------------

// Reads Recvzip and WWIV_NET and the relay tool's configuration; leaves NetNum and NsvDir in
// RunState. Writes "Net Num:-> " + the number + "..." to the console. A missing configuration
// file ends the run through FatalNotFoundBecause, its ConfigNotFoundLine in the log.
void ReadRelayConfig();

// The same lookup without the console's "Net Num:-> " words, for a program that only reports
// where a node's transfers stand. Its failures end the run as ReadRelayConfig's do.
void ReadRelayConfigQuietly();

// The lookup as every mode starts with it: "Reading Recvzip Config...", the lookup, "Done.".
void ReadConfiguration();

// The block of the configuration file that the lookup read: NetNum when it is a number above 0,
// else 0.
int16_t ConfigBlock();
