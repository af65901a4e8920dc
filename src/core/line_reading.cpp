// The line-reading rules on InFile: lines end at CR (with one LF after it), the file at its
// physical end or its first Ctrl-Z. Reading never fails at the end: texts come back empty and
// numbers 0.
#include "core/line_reading.h"

#include "core/io_check.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text_file.h"

namespace {

constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kInvalidNumericFormat = 106;
// Only the first 32 characters of a number word count.
constexpr int kNumberWordLength = 32;

bool IsSpaceOrControl(int c) {
  return c >= 0 && c <= 32;
}

}  // namespace

void SkipLine() {
  SkipLineOf(RunState.InFile);
}

void SkipLineOf(TextFile& file) {
  for (;;) {
    int c = TakeChar(file);
    if (c < 0) return;
    if (c == kCr) {
      if (PeekChar(file) == kLf) TakeChar(file);
      return;
    }
  }
}

Joined ReadTextLine(int capacity) {
  return ReadTextLineFrom(RunState.InFile, capacity);
}

Joined ReadTextLineFrom(TextFile& file, int capacity) {
  Joined line;
  for (;;) {
    int c = PeekChar(file);
    if (c < 0 || c == kCr || line.Length() >= capacity) break;
    line.Append(static_cast<char>(TakeChar(file)));
  }
  SkipLineOf(file);
  return line;
}

int32_t ReadNumberLine() {
  TextFile& file = RunState.InFile;
  while (IsSpaceOrControl(PeekChar(file))) TakeChar(file);
  Text<kNumberWordLength> word;
  for (int c = PeekChar(file); c > 32; c = PeekChar(file)) {
    word.Append(static_cast<char>(TakeChar(file)));
  }
  if (IoResult != 0 || word.Empty()) return 0;
  int16_t code = 0;
  int32_t value = TextToNumber(word, code);
  if (code != 0) {
    IoResult = kInvalidNumericFormat;
    NoteFailedOperation("read a number from", file.Name);
    return 0;
  }
  SkipLine();
  return value;
}
