// Placeholder: the network fixture is built with relaynet.
#include "support/network.h"
