/*
 * Finds the set-up check by the transport's name: CheckTransport asks TransportFor which transport
 * goes with the node's network directory, looks its Name up in a fixed table and calls the
 * function found there. TransportHasCheck uses the same lookup without running a check.
 */
#include "check/transport_checks.h"

#include <cstring>
#include <iterator>

#include "check/binkp_checks.h"
#include "check/report.h"
#include "recvzip/transport.h"

namespace {

// The simulated network needs nothing but its directory, checked with the configuration.
void CheckSimulatedNetwork(const Node& node) {
  Ok("BINKP.CFG", "none in " + node.Block.NetworkDir + ": the simulated network carries files");
}

struct TransportCheck {
  const char* Transport;  // its Name in recvzip.exe's table
  void (*Check)(const Node& node);
};

const TransportCheck kTransportChecks[] = {
    {"binkp", CheckBinkp},
    {"simulated network", CheckSimulatedNetwork},
};

// The match is exact, letter case included; both callers test for the null result.
const TransportCheck* CheckOf(const char* name) {
  for (const TransportCheck& check : kTransportChecks) {
    if (std::strcmp(check.Transport, name) == 0) return &check;
  }
  return nullptr;
}

}  // namespace

void CheckTransport(const Node& node) {
  const Transport& transport = TransportFor(Joined(node.Block.NetworkDir.c_str()));
  const TransportCheck* check = CheckOf(transport.Name);
  if (check != nullptr) check->Check(node);
}

bool TransportHasCheck(const char* name) {
  return CheckOf(name) != nullptr;
}
