// The part-count rule and the part-file name rule: parts of 30720 bytes, numbered from 0, named
// beside the file that was split with the extensions .000 to .099.
#include "front/shared_rules.h"

int16_t PartCountFor(int32_t size) {
  int32_t quotient = size / PartSize;  // truncated toward zero, as the rule says
  int32_t remainder = size - quotient * PartSize;
  int16_t count = Low16(quotient);
  if (remainder > 0) count = Low16(count + 1);
  return count;
}

Joined PartFileName(int n) {
  RunState.PartText = NumberToText(n, Text<3>::kCapacity);
  const char* extensionStart = n < 10 ? ".00" : ".0";
  return RunState.DirPart + RunState.NamePart + extensionStart + RunState.PartText;
}
