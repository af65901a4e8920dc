// Reading a header found in NsvDir: line 1 tells its kind; a rejoin header then gives the size,
// a staged header the state of its transfer. Short headers read as empty texts and zeros.
#include "files/header_reader.h"

#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "core/transfer_names.h"

namespace {

// What ReadNumberLine leaves pending for a line that is not a number.
constexpr int kInvalidNumericFormat = 106;

// A number line into the field; false, with nothing pending and the field as it was, when it
// is not a number.
bool TakeNumberLine(int32_t& field) {
  const int32_t value = ReadNumberLine();
  if (IoResult == kInvalidNumericFormat) {
    IoResult = 0;
    return false;
  }
  CheckIo();
  field = value;
  return true;
}

bool TakeNumberLine(int16_t& field) {
  int32_t value = 0;
  if (!TakeNumberLine(value)) return false;
  field = Low16(value);
  return true;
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

bool ReadRejoinSize() {
  return TakeNumberLine(RunState.FileSize);
}

const char* ReadStagedFields() {
  RunState.FileName = ReadTextLine(Text<79>::kCapacity);
  CheckIo();
  if (!TakeNumberLine(RunState.FileSize)) return "size";
  if (!TakeNumberLine(RunState.NextPart)) return "next-part";
  RunState.StagedNode = ReadTextLine(Text<6>::kCapacity);
  CheckIo();
  if (!TakeNumberLine(RunState.StagedMonth)) return "month";
  if (!TakeNumberLine(RunState.StagedDay)) return "day";
  return nullptr;
}

void CloseHeader() {
  // The branch that acted on the header may have closed it already.
  if (RunState.InFile.Mode == ChannelMode::kClosed) return;
  CloseFile(RunState.InFile);
  CheckIo();
}
