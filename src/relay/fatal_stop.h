// The program's one fatal stop for a missing file.
#pragma once

#include "core/text.h"

// An empty line, "Fatal File Not Found Error!", exit status 1.
[[noreturn]] void FatalNotFound();

// The same stop, the screen unchanged; the cause, a line of Parlowen's own that says what was not
// found and what to do, goes to the log alone (parlowen-check says it too).
[[noreturn]] void FatalNotFoundBecause(const Joined& cause);
