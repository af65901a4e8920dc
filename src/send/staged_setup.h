// The staged send, -p.
#pragma once

// Sets up a one-part-a-day transfer of RunState.FileName to RunState.Node; ends the program with
// exit status 1 (2 when the split failed).
[[noreturn]] void StagedSetup();
