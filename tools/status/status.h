// parlowen-status: where each transfer of a node stands. Run in the node's directory with the
// environment of its parlowen -r runs (RECVZIP, WWIV_NET, PARLOWEN_DRIVES), it reads the relay
// configuration as parlowen does and goes through the headers of the NSV directory in the order
// in which a receive run meets them, judging each by the receive run's own rules:
//
//   a rejoin header    the file it announces, its size, the parts here and the parts missing,
//                      and whether the next -r joins it;
//   a staged header    of this node's own transfers: the file, the node, the next part of how
//                      many, the date of the last step, and whether a step is due today;
//   any other          why -r leaves it alone.
//
// and then each record of this node's staged transfers (NAME.STG in the current directory)
// whose staged header is no longer in the NSV directory.
//
// It changes nothing: every file is opened for reading only, nothing is locked, no command is
// run. The report goes to standard output ("nothing waiting" when the NSV directory holds no
// header), exit status 0. A configuration that cannot be read, or an NSV directory that does not
// exist, ends it with a line on the console and exit status 1.
#pragma once

#include <cstdint>

#include "core/text.h"

// The whole tool, over the command line of DosParamStr; gives the exit status.
int StatusMain();

// A month and day as the report shows them: "31 December"; a value out of range (a damaged
// header) as "month 13, day 40".
Joined DateText(int32_t month, int32_t day);

// The extensions of the parts first to last: ".003-.006", or ".003" for one part.
Joined PartRun(int first, int last);
