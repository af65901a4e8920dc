/*
 * Judges the text of name lines and nodes character by character, with no disk access and no
 * shared state. NameLineFault makes its tests in a fixed order and returns the first reason that
 * applies, a string literal the caller need not free. NameLineBase only cuts off the directory and
 * judges nothing, so its result still has to pass NameLineFault.
 */
#include "files/name_line.h"

#include <cstring>

#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

bool PlainNameChar(char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  // strchr also finds the zero that ends its string, so without the first test a zero byte would
  // pass as plain.
  return c != '\0' && std::strchr("_-$!#@~'(){}", c) != nullptr;
}

bool AllPlain(const char* chars, int count) {
  for (int i = 0; i < count; ++i) {
    if (!PlainNameChar(chars[i])) return false;
  }
  return true;
}

// The chars, count of them, equal the capital word.
bool SameWordIgnoringCase(const char* chars, int count, const char* word) {
  // Equal lengths keep word[i] in bounds and stop a mere prefix from matching: NULL is not NUL.
  if (static_cast<int>(std::strlen(word)) != count) return false;
  for (int i = 0; i < count; ++i) {
    if (DosUpper(chars[i]) != word[i]) return false;
  }
  return true;
}

// DOS opens these names as devices, whatever the extension: a join into NUL loses the file.
bool DeviceName(const char* base, int count) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* device : kDevices) {
    if (SameWordIgnoringCase(base, count, device)) return true;
  }
  return false;
}

}  // namespace

const char* NameLineFault(const Text<79>& nameLine) {
  const char* chars = nameLine.Data();
  int length = nameLine.Length();
  if (length == 0) return "the file name is empty";
  // Comes before the split at the dot; otherwise "..\EVIL" would be reported as having an empty
  // base name.
  for (int i = 0; i < length; ++i) {
    if (chars[i] == ':' || chars[i] == '\\' || chars[i] == '/') {
      return "the file name carries a drive or directory";
    }
  }
  // The split is at the first dot, so a second one lands in the extension, where AllPlain refuses
  // it: A.B.C gives the extension B.C.
  const char* dot = static_cast<const char*>(std::memchr(chars, '.', static_cast<size_t>(length)));
  int baseLength = dot != nullptr ? static_cast<int>(dot - chars) : length;
  if (baseLength == 0) return "the file name has an empty base name";
  if (baseLength > 8 || !AllPlain(chars, baseLength))
    return "the file name is not a plain DOS name";
  if (dot != nullptr) {
    const char* ext = dot + 1;
    int extLength = length - baseLength - 1;
    if (extLength == 0 || extLength > 3 || !AllPlain(ext, extLength)) {
      return "the file name is not a plain DOS name";
    }
    // The + 1 steps over the constant's dot, since ext starts after its own.
    if (SameWordIgnoringCase(ext, extLength, kHeaderExtension + 1))
      return "the file name has the extension .HDR";
    if (IsPartFileExtension(ext)) return "the file name has the extension of a part file";
  }
  // Only the base is compared, so nul.zip is refused as NUL is.
  if (DeviceName(chars, baseLength)) return "the file name names a DOS device";
  return nullptr;
}

// For "C:\FOO\report.zip" start moves to 2, 3 and then 7, which leaves report.zip. A line that
// ends in a separator gives an empty text.
Text<79> NameLineBase(const Text<79>& nameLine) {
  int start = 0;
  for (int i = 0; i < nameLine.Length(); ++i) {
    if (nameLine[i] == ':' || nameLine[i] == '\\' || nameLine[i] == '/') start = i + 1;
  }
  Text<79> base;
  base.Append(nameLine.Data() + start, nameLine.Length() - start);
  return base;
}

bool PlainNode(const Text<6>& node) {
  if (node.Empty()) return false;
  for (int i = 0; i < node.Length(); ++i) {
    char c = node[i];
    bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}
