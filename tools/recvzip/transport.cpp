/*
 * Holds the ordered table of transports and picks one by asking each entry's SetUp in turn; the
 * first to accept the directory wins. The last entry accepts any directory, so it must stay last
 * or it would hide those after it.
 */
#include "recvzip/transport.h"

#include <iterator>

#include "recvzip/binkp/binkp_config.h"
#include "recvzip/binkp_transport.h"
#include "recvzip/queue_writer.h"

namespace {

// Any network directory: the simulated network needs nothing but the directory itself.
bool AnyNetworkDirectory(const Joined&) {
  return true;
}

const Transport kTransports[] = {
    {"binkp", BinkpConfigPresent, QueueOverBinkp},
    {"simulated network", AnyNetworkDirectory, QueueOnSimulatedNetwork},
};

}  // namespace

const Transport& TransportFor(const Joined& networkDir) {
  for (const Transport& transport : kTransports) {
    if (transport.SetUp(networkDir)) return transport;
  }
  // The last entry accepts everything, so the loop returns before this; the line gives every path
  // a result.
  return kTransports[std::size(kTransports) - 1];
}

const Transport* Transports(int& count) {
  count = static_cast<int>(std::size(kTransports));
  return kTransports;
}
