// The binkp transport's set-up at a node, when its network directory holds BINKP.CFG: every
// line of it, the outbound there and writable, busy flags older than any session, copies in the
// spool that no flow file lists, the node lines.
#pragma once

#include "check/relay_checks.h"

void CheckBinkp(const Node& node);
