// A staged header lies in NsvDir, where a header from the network can lie too, so only a header
// that names a bare plain file of the current directory after which it is itself named, and a
// node of letters and digits, gets its step, and only when this node set it up: its record lies
// beside the file, where the network does not write. A rejoin header must name a bare plain file
// after which it is itself named, as every sender names it: any other could join another
// transfer's parts into that file, short, and delete that transfer's real header.
#include "files/received_names.h"

#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/name_line.h"
#include "platform/dos.h"

namespace {

constexpr const char* kDirectoryTooLong = "the current directory is too long to name the file";
constexpr const char* kNotNamedAfterItsFile = "the header is not named after its file";

}  // namespace

bool PathPartsNameTheFile(const Text<79>& nameLine) {
  Joined capitals;
  for (int i = 0; i < nameLine.Length(); ++i) capitals.Append(DosUpper(nameLine[i]));
  return RunState.NamePart + RunState.ExtPart == capitals &&
         RunState.DirPart + RunState.NamePart + RunState.ExtPart == RunState.FullPath;
}

void SetJoinedFileParts(const Text<79>& nameLine) {
  Joined capitals;
  for (int i = 0; i < nameLine.Length(); ++i) capitals.Append(DosUpper(nameLine[i]));
  Text<67> dirPart;
  SplitPath(capitals, dirPart, RunState.NamePart, RunState.ExtPart);
  RunState.DirPart = RunState.NsvDir;
  RunState.FullPath = RunState.DirPart + RunState.NamePart + RunState.ExtPart;
}

const char* RejoinHeaderFault(const Text<8>& headerName, bool sizeIsNumber) {
  if (const char* fault = NameLineFault(RunState.FileName)) return fault;
  SetJoinedFileParts(RunState.FileName);
  if (!(RunState.NamePart == headerName)) return kNotNamedAfterItsFile;
  if (!sizeIsNumber) return "its size line is not a number";
  return nullptr;
}

const char* StagedHeaderFault(const Text<8>& headerName) {
  if (const char* fault = NameLineFault(RunState.FileName)) return fault;
  if (!PlainNode(RunState.StagedNode)) return "the node is not 1 to 6 letters and digits";
  SetPathParts(RunState.FileName);
  if (!PathPartsNameTheFile(RunState.FileName)) return kDirectoryTooLong;
  if (!(RunState.NamePart == headerName)) return kNotNamedAfterItsFile;
  return nullptr;
}

bool FindStagedRecord(const Text<8>& headerName, StagedRecord& record) {
  const Joined path = ExpandPath(headerName + kRecordExtension);
  if (path == ExpandPath(RunState.NsvDir + headerName + kRecordExtension)) return false;
  if (!ReadStagedRecord(path, record)) return false;
  return ExpandPath(record.NsvDir) == ExpandPath(RunState.NsvDir);
}

bool StagedRecordMatches(const StagedRecord& record) {
  return record.NameLine == RunState.FileName && record.Size == RunState.FileSize &&
         record.Node == RunState.StagedNode;
}
