// The set-up of the transport that carries the node's items, as recvzip.exe chooses it
// (recvzip/transport.h): each transport's check is its entry in the table here and its own file
// (binkp_checks.h).
#pragma once

#include "check/relay_checks.h"

// The check of the transport that the node's network directory is set up for.
void CheckTransport(const Node& node);
// Whether the transport of that name has a set-up check here.
bool TransportHasCheck(const char* name);
