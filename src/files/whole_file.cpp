// Writing a small file whole: a temporary file beside it, then one rename.
#include "files/whole_file.h"

#include "core/io_check.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "platform/dos.h"

namespace {

// A failed write: the channel released and no longer failing, the temporary removed; gives the
// failure's number.
int AbandonTemporary(const Joined& temporary, int failure) {
  // The caller's number was copied into failure, so clearing IoResult here does not lose it.
  IoResult = 0;
  TextFile& file = RunState.OutFile;
  // After a failed rename the channel is already closed, so this is skipped and only the delete
  // matters.
  if (file.Mode != ChannelMode::kClosed && file.Handle != kNoHandle) DosClose(file.Handle);
  file.Mode = ChannelMode::kClosed;
  file.Handle = kNoHandle;
  file.BufferPos = 0;
  DosDelete(temporary.CStr());
  return failure;
}

}  // namespace

Joined TemporaryPathFor(const Joined& path) {
  // Dots in directory names must not count: in "C:\A.B\REPORT.ZIP" the name starts at 7 and its
  // dot is at 13, giving "C:\A.B\REPORT.$$$". The first dot of the name decides, so "A.B.C"
  // becomes "A.$$$", and paths differing only in extension share one temporary.
  int nameStart = 0;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\' || path[i] == ':') nameStart = i + 1;
  }
  int end = path.Length();
  for (int i = nameStart; i < path.Length(); ++i) {
    if (path[i] == '.') {
      end = i;
      break;
    }
  }
  Joined temporary;
  temporary.Assign(path.Data(), end);
  temporary.Append(".$$$");
  return temporary;
}

int WriteTemporaryFile(const Joined& path, const Joined* lines, int count) {
  const Joined temporary = TemporaryPathFor(path);
  BindFile(RunState.OutFile, temporary);
  CreateForWriting(RunState.OutFile);
  if (IoResult != 0) return AbandonTemporary(temporary, IoResult);
  for (int i = 0; i < count; ++i) {
    WriteText(RunState.OutFile, lines[i]);
    if (IoResult != 0) return AbandonTemporary(temporary, IoResult);
    WriteLineEnd(RunState.OutFile);
    if (IoResult != 0) return AbandonTemporary(temporary, IoResult);
  }
  CloseFile(RunState.OutFile);
  // The close can fail too, so success is reported only after it.
  if (IoResult != 0) return AbandonTemporary(temporary, IoResult);
  return kDosOk;
}

int PutTemporaryInPlace(const Joined& path) {
  const Joined temporary = TemporaryPathFor(path);
  // WriteTemporaryFile must have returned 0 for the same path first; nothing here checks that.
  const int renamed = DosRename(temporary.CStr(), path.CStr());
  if (renamed != kDosOk) NoteFailedOperation("rename", temporary + " to " + path);
  if (renamed != kDosOk) return AbandonTemporary(temporary, renamed);
  return kDosOk;
}
