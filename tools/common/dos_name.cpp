// The plain DOS name rule (see dos_name.h).
#include "common/dos_name.h"

#include <cstring>

namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsForbiddenInName(char c) {
  // The dot is listed although a name may hold one: PlainDosName takes the first dot before it
  // asks here, so only a second one is refused.
  static const char kForbidden[] = "*?<>|\"+,;=[]:\\/.";
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 || u == 127 || std::strchr(kForbidden, c) != nullptr;
}

}  // namespace

Joined PlainDosName(const char* chars, int length) {
  Joined name;
  int base = 0;
  int extension = -1;  // characters after the dot; -1 without a dot
  for (int i = 0; i < length; ++i) {
    char c = chars[i];
    if (c == '.' && extension < 0) {
      extension = 0;
    } else if (IsForbiddenInName(c)) {
      return Joined();
    } else if (extension < 0) {
      ++base;
    } else {
      ++extension;
    }
    name.Append(Upper(c));
  }
  // REPORT.000 counts 6 and 3 and passes; "A." leaves extension at 0 and fails, while "A" keeps -1
  // and passes.
  if (base < 1 || base > 8 || extension == 0 || extension > 3) return Joined();
  return name;
}
