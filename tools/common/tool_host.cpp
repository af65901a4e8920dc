// The DOS forms of the tools' host services; see tool_host.h.
#include "common/tool_host.h"

#include <cerrno>

#include "platform/dos.h"

namespace {

// The DOS error of a failed create or rename.
int DosErrorOf(int error) {
  switch (error) {
    case EEXIST:
      return kDosFileExists;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case ENOSPC:
      return kDosDiskWriteError;
    default:
      return kDosAccessDenied;
  }
}

}  // namespace

int ToolCreateNew(const char* dosPath, int& handle) {
  handle = kNoHandle;
  char host[kHostPathMax];
  int result = DosHostPath(dosPath, host, sizeof host);
  if (result != kDosOk) return result;
  int error = HostCreateNew(host);
  if (error != 0) return DosErrorOf(error);
  // The name is this run's now; the file is opened as any other, at its end, which is its start.
  result = DosOpenAppend(dosPath, handle);
  if (result != kDosOk) DosDelete(dosPath);
  return result;
}

int ToolRenameNew(const char* fromDosPath, const char* toDosPath) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  int result = DosHostPath(fromDosPath, from, sizeof from);
  if (result != kDosOk) return result;
  result = DosHostPath(toDosPath, to, sizeof to);
  if (result != kDosOk) return result;
  int error = HostRenameNoReplace(from, to);
  return error == 0 ? kDosOk : DosErrorOf(error);
}
