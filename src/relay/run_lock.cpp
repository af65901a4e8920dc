// One run at a time per node. Overlapping runs are normal (a hook after every connection, and
// sessions that overlap), and two runs on one NsvDir would join, delete and rewrite the same
// files at once. The lock is the system's, on a lock file in NsvDir, so it ends with the run
// however the run ends.
#include "relay/run_lock.h"

#include "core/console.h"
#include "core/io_check.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/unmapped_drive.h"

void LockNsvDir() {
  const int result = DosLockDirectory(RunState.NsvDir.CStr());
  if (result == kDosOk) return;
  if (result == kDosPathNotFound) {
    const Joined where =
        "line 4 of block " + NumberToText(ConfigBlock(), 6) + " of " + RunState.ConfigPath + ".";
    if (OnUnmappedDrive(RunState.NsvDir)) {
      SayLine("The NSV directory " + RunState.NsvDir + " is " +
              UnmappedDriveWords(RunState.NsvDir) + ", or check " + where);
    } else {
      SayLine("The NSV directory " + RunState.NsvDir + " does not exist: check " + where);
    }
    DosExit(1);
  }
  if (result == kDosLockViolation) {
    SayLine(RunState.NsvDir + " is in use by another run of Parlowen (waited " +
            NumberToText(DosLockWaitSeconds(), 4) + " s): nothing was done.");
    DosExit(1);
  }
  RuntimeError(result, std::source_location::current());
}
