// The program's one fatal stop for a missing file.
#pragma once

#include "core/text.h"

// An empty line, "Fatal File Not Found Error!", exit status 1.
[[noreturn]] void FatalNotFound();

// The same stop, first one line of Parlowen's own that says what was not found and what to do
// (the line in progress ended first). The line reaches the log as every console line does.
[[noreturn]] void FatalNotFoundBecause(const Joined& cause);
