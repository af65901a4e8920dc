// The built-in del (also erase): del NAME, NAME a file or a pattern.
#pragma once

#include "doscmd/command_line.h"

namespace doscmd {

// Deletes every regular file that matches the name and gives the exit status. A '+' ends the
// name ("del REPORT.003+" deletes REPORT.003). Read-only files are kept. Messages go to
// outHandle (see Say): "File not found" when nothing matches, "Access denied" when files
// matched but none could be deleted; both give exit status 1.
int BuiltinDel(const CommandLine& command, int outHandle);

}  // namespace doscmd
