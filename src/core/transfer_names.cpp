#include "core/transfer_names.h"

Joined RejoinHeaderPath(const Text<8>& name) {
  return name + kHeaderExtension;
}

Joined NsvHeaderPath(const Joined& nsvDir, const Text<8>& name) {
  return nsvDir + name + kHeaderExtension;
}

Joined StagedRecordPath(const PathParts& file) {
  return file.Dir + file.Name + kRecordExtension;
}
