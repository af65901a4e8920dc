/*
 * Wraps the shared configuration lookup so that its results come back as plain strings, numbers
 * and a true or false. The environment is read again in each function, so the answers agree as
 * long as RECVZIP and WWIV_NET do not change between calls.
 */
#include "check/relay_lookup.h"

#include "core/environment.h"
#include "core/numbers.h"
#include "relay/relay_config.h"

std::string ConfigPathTried() {
  return RelayConfigFromEnvironment().Path.CStr();
}

bool ConfigPathNamed() {
  return !EnvironmentValue("RECVZIP").Empty();
}

int ConfigBlockNumber() {
  return RelayBlockNumber(RelayConfigFromEnvironment());
}

std::string NetworkNumberText() {
  return EnvironmentValue("WWIV_NET").CStr();
}

bool ReadConfigBlock(ConfigBlockValues& values, std::string& error) {
  RelayConfig config;
  const RelayConfigResult found = LookUpRelayConfig(RelayConfigFromEnvironment(), config);
  const Joined& path = config.Place.Path;
  if (found.Outcome == RelayConfigOutcome::kMissing ||
      found.Outcome == RelayConfigOutcome::kOpenFailed) {
    // A missing file is given code 2, DOS's "file not found"; a failed open brings its own.
    const int code = found.Outcome == RelayConfigOutcome::kMissing ? 2 : found.DosError;
    error = std::string("no configuration: cannot open ") + path.CStr() + " (DOS error " +
            std::to_string(code) + ")";
    return false;
  }
  if (found.Outcome == RelayConfigOutcome::kReadFailed) {
    error = found.Problem.CStr();
    return false;
  }
  const RelayBlock& block = config.Block;
  values.ThisNode = NodeNumberOfLine(block.Lines[0]);
  // 0 means the line holds no usable node number, so the block is refused before its other lines
  // are taken.
  if (values.ThisNode == 0) {
    error = std::string(path.CStr()) + " gives no node number (1 to 65535) for this network";
    return false;
  }
  values.NetworkName = block.Lines[1].CStr();
  // Just the first word of the line counts, then it is closed: "D:\NET main" gives "D:\NET\".
  values.NetworkDir = ClosedDirectory(FirstWord(block.Lines[2])).CStr();
  values.NsvDir = ClosedDirectory(FirstWord(block.Lines[3])).CStr();
  values.MailDir = ClosedDirectory(FirstWord(block.Lines[4])).CStr();
  if (values.NetworkDir.empty()) {
    error = std::string(path.CStr()) + " names no network directory for this network";
    return false;
  }
  return true;
}
