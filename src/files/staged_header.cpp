// The staged header: the whole state of a one-part-per-day transfer, kept in the sender's own
// NsvDir from one run to the next.
//
// The header is rewritten after every part sent, so it is never written in place: the new lines
// go to a temporary file beside it (same directory and base name, extension ".$$$"), which is
// then renamed over the header in one step. A crash or a full disk at any moment leaves either
// the old header or the new one whole, never a short or empty one.
#include "files/staged_header.h"

#include <source_location>

#include "core/io_check.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

// The header's path with its extension replaced by ".$$$" (added when it has none).
Joined TemporaryPathFor(const Joined& path) {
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

// A failed write of the temporary file: release it, remove it so that only the old header
// remains, then stop by the I/O-error rule with the failure's own number.
[[noreturn]] void AbandonTemporary(const Joined& temporary, int failure,
                                   std::source_location where) {
  TextFile& file = RunState.OutFile;
  if (file.Mode != ChannelMode::kClosed && file.Handle != kNoHandle) DosClose(file.Handle);
  file.Mode = ChannelMode::kClosed;
  file.Handle = kNoHandle;
  file.BufferPos = 0;
  DosDelete(temporary.CStr());
  RuntimeError(failure, where);
}

// CheckIo for the temporary file: on a failure the temporary goes before the program stops.
void CheckTemporary(const Joined& temporary,
                    std::source_location where = std::source_location::current()) {
  if (IoResult != 0) AbandonTemporary(temporary, IoResult, where);
}

void PutText(const Joined& temporary, const Joined& text) {
  WriteText(RunState.OutFile, text);
  CheckTemporary(temporary);
  WriteLineEnd(RunState.OutFile);
  CheckTemporary(temporary);
}

void PutNumber(const Joined& temporary, int32_t value) {
  WriteNumber(RunState.OutFile, value);
  CheckTemporary(temporary);
  WriteLineEnd(RunState.OutFile);
  CheckTemporary(temporary);
}

}  // namespace

void WriteStagedHeader(const Joined& path, const Joined& nameLine, int32_t size, int16_t nextPart,
                       const Text<6>& node, uint16_t month, uint16_t day) {
  const Joined temporary = TemporaryPathFor(path);
  BindFile(RunState.OutFile, temporary);
  CreateForWriting(RunState.OutFile);
  CheckTemporary(temporary);
  PutText(temporary, kStagedMark);
  PutText(temporary, nameLine);
  PutNumber(temporary, size);
  PutNumber(temporary, nextPart);
  PutText(temporary, node);
  PutNumber(temporary, month);
  PutNumber(temporary, day);
  CloseFile(RunState.OutFile);
  CheckTemporary(temporary);
  const int renamed = DosRename(temporary.CStr(), path.CStr());
  if (renamed != kDosOk) AbandonTemporary(temporary, renamed, std::source_location::current());
}
