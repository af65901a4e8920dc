/*
 * Joins directory, base name and extension into a transfer's file names and builds the relay
 * tool's command tails; no backslash is added, so a directory must arrive closed with one.
 */
#include "core/transfer_names.h"

#include "core/numbers.h"

Joined RejoinHeaderPath(const Text<8>& name) {
  return name + kHeaderExtension;
}

Joined NsvHeaderPath(const Joined& nsvDir, const Text<8>& name) {
  return nsvDir + name + kHeaderExtension;
}

Joined StagedRecordPath(const PathParts& file) {
  return file.Dir + file.Name + kRecordExtension;
}

Joined PartFilesPattern(const Joined& dir, const Text<8>& name) {
  return dir + name + kPartPattern;
}

Joined JoinedFilePath(const Joined& nsvDir, const Text<8>& name, const Text<4>& ext) {
  return nsvDir + name + ext;
}

Joined SplitPartSizeAnswer() {
  // Exact, as kPartSize is a multiple of 1024: 30720 / 1024 = 30.
  return DecimalText(kPartSize / 1024);
}

Joined RelaySendTail(const Text<6>& node, const Joined& file) {
  return "/c Recvzip -n" + node + " " + file + ">NUL";
}

Joined RelayMailTail(const Text<6>& node) {
  return "/c Recvzip -n" + node + " -m " + kNoticeFile + " <" + kAnswerFile + ">NUL";
}
