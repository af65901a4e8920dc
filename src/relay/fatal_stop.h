// The program's one fatal stop for a missing file.
#pragma once

// An empty line, "Fatal File Not Found Error!", exit status 1.
[[noreturn]] void FatalNotFound();
