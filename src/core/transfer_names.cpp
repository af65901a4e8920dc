#include "core/transfer_names.h"

#include "core/run_state.h"

Joined RejoinHeaderPath() {
  return RunState.NamePart + kHeaderExtension;
}

Joined NsvHeaderPath() {
  return RunState.NsvDir + RunState.NamePart + kHeaderExtension;
}

Joined StagedRecordPath() {
  return RunState.DirPart + RunState.NamePart + kRecordExtension;
}
