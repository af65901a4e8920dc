// The built-in copy: copy [/b] SOURCE[/b] [+SOURCE...] TARGET.
#pragma once

#include "doscmd/command_line.h"

namespace doscmd {

// Joins every file that matches each source pattern, in the search's ascending name order, byte
// for byte into the target, and gives the exit status. The target is never read as one of its
// own sources. The join is written to a temporary file beside the target that is renamed over
// it at the end, so a failure leaves the target as it was and no partial file behind.
// Messages go to outHandle (see Say).
int BuiltinCopy(const CommandLine& command, int outHandle);

}  // namespace doscmd
