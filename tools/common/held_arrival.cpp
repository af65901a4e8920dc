// The names of an arrival held in the NSV directory (held_arrival.h).
#include "common/held_arrival.h"

#include <cstring>

#include "common/dos_name.h"
#include "core/numbers.h"

Joined HeldArrivalName(const Joined& name, int copy) {
  Joined held = name + kHeldMark;
  if (copy > 1) held.Append(DecimalText(copy));
  return held;
}

bool IsHeldArrivalName(const char* hostName, Joined& name) {
  const Joined text = hostName;
  int at = text.Length();
  while (at > 0 && text.Length() - at < 2 && text[at - 1] >= '0' && text[at - 1] <= '9') --at;
  const int digits = text.Length() - at;
  // A copy's number as HeldArrivalName writes it: 2 to 99, no leading zero.
  if (digits > 0 && (text[at] == '0' || (digits == 1 && text[at] == '1'))) return false;
  const int mark = static_cast<int>(sizeof kHeldMark) - 1;
  if (at <= mark || std::memcmp(text.Data() + at - mark, kHeldMark, mark) != 0) return false;
  Joined base;
  base.Append(text.Data(), at - mark);
  name = PlainDosName(hostName, at - mark);
  return !name.Empty() && name == base;
}
