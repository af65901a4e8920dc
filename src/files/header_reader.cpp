// Reading a header found in NsvDir: line 1 tells its kind; a rejoin header then gives the size,
// a staged header the state of its transfer. Short headers read as empty texts and zeros.
#include "files/header_reader.h"

#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "core/transfer_names.h"

namespace {

int32_t TakeNumberLine() {
  const int32_t value = ReadNumberLine();
  CheckIo();
  return value;
}

}  // namespace

HeaderKind ReadHeaderKind(const Joined& path) {
  BindFile(RunState.InFile, path);
  OpenForReading(RunState.InFile);
  CheckIo();
  RunState.FileName = ReadTextLine(Text<79>::kCapacity);
  CheckIo();
  // Only the exact mark, case and length included, makes a staged header.
  return RunState.FileName == kStagedMark ? HeaderKind::kStaged : HeaderKind::kRejoin;
}

void ReadRejoinSize() {
  RunState.FileSize = TakeNumberLine();
}

void ReadStagedFields() {
  RunState.FileName = ReadTextLine(Text<79>::kCapacity);
  CheckIo();
  RunState.FileSize = TakeNumberLine();
  RunState.NextPart = Low16(TakeNumberLine());
  RunState.StagedNode = ReadTextLine(Text<6>::kCapacity);
  CheckIo();
  RunState.StagedMonth = Low16(TakeNumberLine());
  RunState.StagedDay = Low16(TakeNumberLine());
}

void CloseHeader() {
  // The branch that acted on the header may have closed it already.
  if (RunState.InFile.Mode == ChannelMode::kClosed) return;
  CloseFile(RunState.InFile);
  CheckIo();
}
