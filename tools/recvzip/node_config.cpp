/*
 * Turns one block of the relay configuration into a NodeConfig, stopping at the first thing the
 * tool cannot do without: the file, then the node number, then the network directory. A missing
 * NSV directory is no failure here, since only the -i form needs it; the reason travels along in
 * NsvProblem for that caller to print.
 */
#include "recvzip/node_config.h"

#include "common/tool_io.h"
#include "platform/dos.h"
#include "relay/relay_config.h"

bool ReadNodeConfig(NodeConfig& node, Joined& error) {
  RelayConfig config;
  const RelayConfigResult found = LookUpRelayConfig(RelayConfigFromEnvironment(), config);
  const Joined& path = config.Place.Path;
  if (found.Outcome == RelayConfigOutcome::kMissing ||
      found.Outcome == RelayConfigOutcome::kOpenFailed) {
    const int code =
        found.Outcome == RelayConfigOutcome::kMissing ? kDosFileNotFound : found.DosError;
    error = "Recvzip: no configuration: cannot open " + path + DosErrorSuffix(code);
    return false;
  }
  if (found.Outcome == RelayConfigOutcome::kReadFailed) {
    error = "Recvzip: " + found.Problem;
    return false;
  }
  node.ThisNode = NodeNumberOfLine(config.Block.Lines[0]);
  if (node.ThisNode == 0) {
    error = "Recvzip: " + path + " gives no node number (1 to 65535) for this network";
    return false;
  }
  node.NetworkDir = ClosedDirectory(FirstWord(config.Block.Lines[2]));
  if (node.NetworkDir.Empty()) {
    error = "Recvzip: " + path + " names no network directory for this network";
    return false;
  }
  node.NsvDir = config.NsvDir;
  node.NsvProblem = found.Problem;
  return true;
}
