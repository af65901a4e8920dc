// The part-count rule and the part-file name rule: parts of kPartSize bytes, numbered from 0, named
// beside the file that was split with the extensions .000 to .099.
#include "core/part_files.h"

#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"

int16_t PartCountFor(int32_t size) {
  int32_t quotient = size / kPartSize;  // truncated toward zero, as the rule says
  int32_t remainder = size - quotient * kPartSize;
  int16_t count = Low16(quotient);
  if (remainder > 0) count = Low16(count + 1);
  return count;
}

int32_t ExpectedPartSize(int n, int count, int32_t size) {
  if (n < count - 1) return kPartSize;
  return size - static_cast<int32_t>(count - 1) * kPartSize;
}

Joined PartExtension(int n) {
  return Joined(n < 10 ? ".00" : ".0") + NumberToText(n, Text<3>::kCapacity);
}

Joined PartFileName(const PathParts& file, int n) {
  return file.Dir + file.Name + PartExtension(n);
}
