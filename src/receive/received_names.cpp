/*
 * Checks RunState's split path against the upper-cased name line and its own FullPath.
 */
#include "receive/received_names.h"

#include "front/run_state.h"

namespace {

char Capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool PathPartsNameTheFile(const Text<79>& nameLine) {
  Joined capitals;
  for (int i = 0; i < nameLine.Length(); ++i) capitals.Append(Capital(nameLine[i]));
  // The first comparison ignores DirPart; a cut directory shows only in the second.
  return RunState.NamePart + RunState.ExtPart == capitals &&
         RunState.DirPart + RunState.NamePart + RunState.ExtPart == RunState.FullPath;
}
