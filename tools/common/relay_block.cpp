// This node's block of the relay configuration, found and read as parlowen reads it.
#include "common/relay_block.h"

#include "core/environment.h"
#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/numbers.h"
#include "core/run_state.h"

namespace {

// The text of a line up to its first blank.
Joined FirstWord(const Joined& line) {
  Joined word;
  for (int i = 0; i < line.Length() && line[i] != ' '; ++i) word.Append(line[i]);
  return word;
}

// An empty directory stays empty: a lone backslash would name the root, and ReadRelayBlock could
// no longer see that the line was missing.
Joined ClosedWithBackslash(Joined dir) {
  if (!dir.Empty() && dir.Last() != '\\') dir.Append('\\');
  return dir;
}

// The block number: WWIV_NET by the text-to-number rule, 0 when it is not a number or not above
// 0.
int16_t NetworkNumber() {
  int16_t code = 0;
  int32_t value = TextToNumber(EnvironmentValue("WWIV_NET"), code);
  int16_t number = code == 0 ? Low16(value) : 0;
  return number > 0 ? number : 0;
}

}  // namespace

bool ReadRelayBlock(RelayBlock& block, Joined& error) {
  Joined path = EnvironmentValue("Recvzip");
  if (path.Empty()) path = "Recvzip.CFG";
  // This is the InFile shared through RunState, so a caller must not be in the middle of reading
  // another file through it.
  TextFile& in = RunState.InFile;
  BindFile(in, path);
  // Cleared first, so that an earlier failure is not taken for one of this open.
  IoResult = 0;
  OpenForReading(in);
  if (IoResult != 0) {
    error = "no configuration: cannot open " + path + " (DOS error " +
            DecimalText(static_cast<int64_t>(IoResult)) + ")";
    IoResult = 0;
    return false;
  }
  int32_t skip = 5 * static_cast<int32_t>(NetworkNumber());
  for (int32_t i = 0; i < skip && IoResult == 0; ++i) SkipLine();
  Joined lines[5];
  for (Joined& line : lines) {
    if (IoResult == 0) line = ReadTextLine(255);
  }
  // Kept before the close, which has its own result; a failing close is ignored, since the lines
  // are already in memory.
  int readResult = IoResult;
  IoResult = 0;
  CloseFile(in);
  IoResult = 0;
  if (readResult != 0) {
    error = "cannot read " + path + " (DOS error " + DecimalText(static_cast<int64_t>(readResult)) +
            ")";
    return false;
  }
  int16_t code = 0;
  // The block is filled in as the checks go on, so after a false return it may hold a refused node
  // number or only some fields.
  block.ThisNode = TextToNumber(FirstWord(lines[0]), code);
  if (code != 0 || block.ThisNode < 1 || block.ThisNode > 65535) {
    error = path + " gives no node number (1 to 65535) for this network";
    return false;
  }
  block.NetworkName = lines[1];
  block.NetworkDir = ClosedWithBackslash(FirstWord(lines[2]));
  block.NsvDir = ClosedWithBackslash(FirstWord(lines[3]));
  block.MailDir = ClosedWithBackslash(FirstWord(lines[4]));
  // Only the network directory is required here; NsvDir and MailDir may come back empty.
  if (block.NetworkDir.Empty()) {
    error = path + " names no network directory for this network";
    return false;
  }
  return true;
}
