// The DOS name rules shared by the host implementations of the DOS services.
#include "platform/dos_name_rules.h"

#include <cstring>

namespace dosnames {

namespace {

// Fills one field of a pattern; gives where the pattern's part for it ends.
const char* FillPatternField(const char* p, char* field, int width, bool stopAtDot) {
  int pos = 0;
  for (; *p != '\0' && !(stopAtDot && *p == '.'); ++p) {
    // Characters past the width are skipped, but the loop runs on, so the returned pointer still
    // stands at the dot: "LONGFILENAME.TXT" gives "LONGFILE" and then its extension.
    if (pos == width) continue;
    // The field is full after a '*', so what follows it up to the dot is ignored: "A*B.TXT"
    // matches like "A*.TXT".
    if (*p == '*') {
      while (pos < width) field[pos++] = '?';
    } else {
      field[pos++] = DosUpper(*p);
    }
  }
  return p;
}

}  // namespace

bool IsForbiddenNameChar(char c) {
  // Unsigned, or bytes from 128 up could be negative and pass for control characters.
  unsigned char code = static_cast<unsigned char>(c);
  if (code <= 32 || code == 127) return true;
  return std::strchr("*?<>|\"+,;=[]:", c) != nullptr;
}

bool IsValid83(const char* name) {
  int i = 0;
  while (name[i] != '\0' && name[i] != '.') {
    if (IsForbiddenNameChar(name[i]) || i == 8) return false;
    ++i;
  }
  if (i == 0) return false;
  if (name[i] == '\0') return true;
  const char* ext = name + i + 1;
  int j = 0;
  while (ext[j] != '\0') {
    if (ext[j] == '.' || IsForbiddenNameChar(ext[j]) || j == 3) return false;
    ++j;
  }
  // A dot needs an extension after it: "NAME." is refused.
  return j > 0;
}

bool SameNameIgnoringCase(const char* a, const char* b, int bLength) {
  for (int i = 0; i < bLength; ++i) {
    // b needs no NUL, since bLength bounds it; a must have one.
    if (a[i] == '\0' || DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return a[bLength] == '\0';
}

bool IsNullDeviceName(const char* name, int length) {
  if (length < 3) return false;
  if (DosUpper(name[0]) != 'N' || DosUpper(name[1]) != 'U' || DosUpper(name[2]) != 'L')
    return false;
  // "NUL.TXT" is the device, "NULL" is not.
  return length == 3 || name[3] == '.';
}

bool HasWildcard(const char* name) {
  return std::strpbrk(name, "?*") != nullptr;
}

void PatternFields(const char* pattern, char* fields) {
  std::memset(fields, ' ', kFieldLength);
  const char* p = FillPatternField(pattern, fields, 8, true);
  // Without a dot the extension stays blank, so "*" finds only names without one, while "*.*"
  // becomes eleven '?' and finds every name.
  if (*p == '.') FillPatternField(p + 1, fields + 8, 3, false);
}

void NameFields(const char* name, char* fields) {
  // Nothing below checks a width, so the name must have passed IsValid83. The fields get no NUL.
  std::memset(fields, ' ', kFieldLength);
  int pos = 0;
  for (; *name != '\0' && *name != '.'; ++name) fields[pos++] = DosUpper(*name);
  if (*name == '.') {
    pos = 8;
    for (++name; *name != '\0'; ++name) fields[pos++] = DosUpper(*name);
  }
}

bool FieldsMatch(const char* patternFields, const char* nameFields) {
  for (int i = 0; i < kFieldLength; ++i) {
    if (patternFields[i] != '?' && patternFields[i] != nameFields[i]) return false;
  }
  return true;
}

void UpperName(const char* name, char* out) {
  int i = 0;
  for (; name[i] != '\0' && i < kNameCap - 1; ++i) out[i] = DosUpper(name[i]);
  out[i] = '\0';
}

const char* SplitPattern(const char* pattern, char* dirOut, int cap) {
  const char* last = nullptr;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  const char* name = pattern;
  if (last != nullptr) {
    // Without a separator a drive prefix is the directory part: "C:*.TXT" splits into "C:" and
    // "*.TXT".
    name = last + 1;
  } else if (pattern[0] != '\0' && pattern[1] == ':') {
    name = pattern + 2;
  }
  int length = static_cast<int>(name - pattern);
  // Too long a directory part is cut without notice; the returned name points into the pattern and
  // stays whole.
  if (length >= cap) length = cap - 1;
  std::memcpy(dirOut, pattern, static_cast<size_t>(length));
  dirOut[length] = '\0';
  return name;
}

}  // namespace dosnames
