#include "doscmd/builtin_del.h"

#include "doscmd/dos_words.h"
#include "platform/dos.h"

namespace doscmd {

namespace {

// Reads the one name from the arguments: '+' ends a name and is dropped, '/' starts a switch,
// and del has none. False after saying what is wrong.
bool ReadDelName(const CommandLine& command, int out, Joined& name) {
  name.Clear();
  for (int i = 0; i < command.ArgCount; ++i) {
    const char* p = Arg(command, i);
    while (*p != '\0') {
      Joined piece = NextPiece(p);
      if (piece[0] == '+') continue;
      if (piece[0] == '/') {
        Say(out, "Invalid switch - " + piece);
        return false;
      }
      if (!name.Empty()) {
        Say(out, "Too many parameters - " + piece);
        return false;
      }
      name = piece;
    }
  }
  if (name.Empty()) {
    Say(out, "Required parameter missing");
    return false;
  }
  if (name.Length() > kPatternMax) {
    Say(out, "File name too long - " + name);
    return false;
  }
  return true;
}

}  // namespace

int BuiltinDel(const CommandLine& command, int outHandle) {
  Joined name;
  if (!ReadDelName(command, outHandle, name)) return 1;
  int deleted = 0;
  int denied = 0;
  int failed = 0;
  DosSearchRec rec;
  // The directory is checked once for the whole deletion, not for every file.
  DosBeginOneMoment();
  // The search continues from the last name returned, so deleting as it goes is safe.
  for (int code = DosFindFirst(name.CStr(), kAttrArchive, rec); code == kDosOk;
       code = DosFindNext(rec)) {
    Joined path = FoundPath(name, rec.Name);
    if ((rec.Attr & kAttrReadOnly) != 0) {
      ++denied;
      continue;
    }
    int result = DosDelete(path.CStr());
    if (result == kDosOk) {
      ++deleted;
    } else if (result == kDosAccessDenied) {
      ++denied;
    } else {
      Say(outHandle, DosErrorText(result) + " - " + path);
      ++failed;
    }
  }
  DosEndOneMoment();
  if (deleted + denied + failed == 0) {
    Say(outHandle, "File not found");
    return 1;
  }
  if (deleted == 0 && failed == 0) {
    Say(outHandle, "Access denied");
    return 1;
  }
  return (deleted > 0 && failed == 0) ? 0 : 1;
}

}  // namespace doscmd
