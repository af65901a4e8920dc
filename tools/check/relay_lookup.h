// How parlowen-check reads the relay configuration: through the lookup the program and the
// tools use, by value, so that a failure is a finding to report and not the end of the run.
// The reader's limits and rules (relay/relay_config.h) the checks use as they stand.
#pragma once

#include <string>

// The path of the configuration file a run tries: what RECVZIP holds, else Recvzip.CFG in the
// current directory.
std::string ConfigPathTried();
// True when RECVZIP is set and not empty.
bool ConfigPathNamed();

// The block of network WWIV_NET (0 when absent or not a number).
int ConfigBlockNumber();
// The text of WWIV_NET as this environment holds it ("" when absent).
std::string NetworkNumberText();

// This node's block as the tools read it; false with the reason.
struct ConfigBlockValues {
  int ThisNode = 0;
  std::string NetworkName;
  std::string NetworkDir;  // line 3, closed with a backslash
  std::string NsvDir;      // line 4, closed alike
  std::string MailDir;     // line 5, closed alike
};
bool ReadConfigBlock(ConfigBlockValues& values, std::string& error);
