// Drives the line-reading rules on InFile over a real file, through the channel's 128-byte
// buffer: ReadTextLine, ReadNumberLine and SkipLine, each result held against a plain reading
// of the rules over the same bytes (lines end at CR with one LF after it, a lone LF is an
// ordinary character, the file ends at its first Ctrl-Z).
//
// Input: two bytes of script, then the file. The script is four operations of four bits each,
// low bits first, repeated until the file is used up and twice more: 0 to 7 ReadTextLine with
// the capacity kCapacities[op], 8 to 11 ReadNumberLine, 12 to 15 SkipLine. A word that is no
// number leaves 106 pending, which would stop the program at the caller's CheckIo; the run
// ends there.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/text_file.h"
#include "fuzz_support.h"
#include "reference_rules.h"

namespace {

constexpr int kCapacities[8] = {0, 1, 6, 8, 30, 79, 128, 255};
constexpr int kInvalidNumericFormat = 106;
constexpr const char* kFileName = "LINES.TXT";

void CheckChannel(const char* operation) {
  const TextFile& file = RunState.InFile;
  FUZZ_CHECK(file.Mode == ChannelMode::kReading, "%s: the channel is no longer open for reading",
             operation);
  FUZZ_CHECK(file.BufferPos >= 0 && file.BufferPos <= file.BufferEnd &&
                 file.BufferEnd <= static_cast<int>(sizeof file.Buffer),
             "%s: buffer position %d, end %d", operation, file.BufferPos, file.BufferEnd);
}

// One operation on InFile and the same on the reading of the rules; false once a number word
// was no number.
bool Step(int op, reference::LineFile& expected) {
  if (op < 8) {
    const int capacity = kCapacities[op];
    const Joined line = ReadTextLine(capacity);
    CheckSound(line, "ReadTextLine");
    const std::string want = expected.ReadTextLine(capacity);
    FUZZ_CHECK(IoResult == 0, "ReadTextLine(%d) left %d pending", capacity, IoResult);
    FUZZ_CHECK(AsString(line) == want, "ReadTextLine(%d) gave %s, the rules give %s", capacity,
               Shown(line).c_str(), Shown(want).c_str());
    CheckChannel("ReadTextLine");
    return true;
  }
  if (op < 12) {
    const int32_t value = ReadNumberLine();
    bool invalid = false;
    const int32_t want = expected.ReadNumberLine(invalid);
    FUZZ_CHECK(IoResult == (invalid ? kInvalidNumericFormat : 0),
               "ReadNumberLine left %d pending, the rules %d", IoResult,
               invalid ? kInvalidNumericFormat : 0);
    FUZZ_CHECK(value == want, "ReadNumberLine gave %" PRId32 ", the rules give %" PRId32, value,
               want);
    CheckChannel("ReadNumberLine");
    return !invalid;
  }
  SkipLine();
  expected.SkipLine();
  FUZZ_CHECK(IoResult == 0, "SkipLine left %d pending", IoResult);
  CheckChannel("SkipLine");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  scratch::Enter(argc, argv);
  FillRunStateTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned script = data[0] | data[1] << 8;
  scratch::WriteFile(kFileName, data + 2, size - 2);
  reference::LineFile expected(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

  IoResult = 0;
  RunStateGuard guard;
  BindFile(RunState.InFile, kFileName);
  OpenForReading(RunState.InFile);
  FUZZ_CHECK(IoResult == 0, "opening %s gave %d", kFileName, IoResult);
  CheckChannel("OpenForReading");

  // Every operation but one at the end of the file moves on, so this bound is never what ends
  // the loop of a sound reader.
  const size_t limit = 4 * size + 8;
  int afterEnd = 0;
  for (size_t i = 0; afterEnd < 2; ++i) {
    FUZZ_CHECK(i < limit, "%zu operations without reaching the end of a %zu-byte file", i,
               size - 2);
    const bool atEnd = expected.AtEnd();
    if (!Step(script >> (4 * (i % 4)) & 15, expected)) break;
    if (atEnd) ++afterEnd;
  }

  IoResult = 0;
  CloseFile(RunState.InFile);
  FUZZ_CHECK(IoResult == 0, "closing gave %d", IoResult);
  ALLOW_FIELD(guard, InFile);
  guard.Check("line reading");
  return 0;
}
