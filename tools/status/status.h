// parlowen-status: where each transfer of a node stands, read-only. Run in the node's directory
// with the environment parlowen runs with, it reads the relay configuration as parlowen does and
// lists on standard output, one line each:
//  - every rejoin header waiting in the NSV directory: its file, size, the parts there and
//    missing, and whether the file is complete (the next parlowen -r joins it);
//  - every staged transfer this node set up (its record NAME.STG lies in the current
//    directory): its file, node, next part of how many, the day of its last step and whether a
//    step is due today;
//  - every header that parlowen -r leaves alone, with why;
// or "nothing waiting". Every judgement is the receive run's own (src/files). It changes
// nothing; exit status 0, or 1 with a line on the console when the configuration cannot be read.
#pragma once

// The whole tool, over the command line of DosParamStr; gives the exit status.
int StatusMain();
