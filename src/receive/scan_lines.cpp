// The console lines that the receive scan's branches share.
#include "receive/scan_lines.h"

#include "core/console.h"
#include "core/log.h"
#include "core/transfer_names.h"

// kind must bring its own trailing space and reason must come without a full stop, because the
// pieces are joined as they stand.
void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason) {
  SayLine(Joined(kind) + ShownSafely(headerName) + kHeaderExtension + " left alone: " + reason +
          ".");
  // The log call is passed the name without ShownSafely, and is not told the kind.
  LogLeftAlone(headerName + kHeaderExtension, reason);
}

void SayStagedHeaderReplaced(const StagedRecord& record, const Text<8>& headerName) {
  SayLine("Staged transfer of " + ShownSafely(record.NameLine) + " stopped: its header " +
          ShownSafely(headerName) + kHeaderExtension +
          " was replaced by an arrival; its parts are kept.");
  // Unlike the console line, this names only the transfer, not the header.
  LogOutcome("stopped " + record.NameLine + ": its staged header was replaced by an arrival");
}

void SayStagedHeaderFound() {
  SayLine("Special 30k Segment Tranfer Active!");
}
