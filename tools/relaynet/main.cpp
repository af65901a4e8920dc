// relaynet: the simulated store-and-forward network.
#include <string>
#include <vector>

#include "relaynet/relaynet.h"

int main(int argc, char** argv) {
  return relaynet::RelaynetMain(std::vector<std::string>(argv + 1, argv + argc));
}
