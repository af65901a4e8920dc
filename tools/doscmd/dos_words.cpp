/*
 * Holds the text rules that the commands share: comparing words, taking names and arguments apart,
 * looking up the environment and wording messages. Most of these functions only read their input
 * and return a new text; NextPiece also moves its caller's pointer, and EnvironmentVariable
 * returns a pointer into the entry itself. DosErrorText turns an error number into words, and Say
 * writes such a text as one line to the output the command uses.
 */
#include "doscmd/dos_words.h"

#include <cstring>

#include "platform/dos.h"

namespace doscmd {

namespace {

// The host's read failures; dos.h names no constant for it.
constexpr int kDosDiskReadError = 100;

}  // namespace

// The loop stops at the end of the shorter word, so the last comparison is true only if both end
// there: "DEL" and "DELX" differ.
bool SameWord(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (DosUpper(*a) != DosUpper(*b)) return false;
  }
  return *a == *b;
}

bool HasWildcards(const char* name) {
  return std::strpbrk(name, "?*") != nullptr;
}

// For "C:\NET\A.TXT" the last separator is at index 6, which gives 7. The drive counts only when
// there is no separator, so "C:A.TXT" gives 2.
int DirectoryPartLength(const char* path) {
  int length = 0;
  for (int i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/') length = i + 1;
  }
  if (length == 0 && path[0] != '\0' && path[1] == ':') length = 2;
  return length;
}

Joined NextPiece(const char*& p) {
  Joined piece;
  if (*p == '+') {
    piece.Append(*p++);
    return piece;
  }
  // The first character is taken unchecked, which lets a switch begin with its '/': "A.TXT/b+B"
  // comes out as "A.TXT", "/b", "+" and "B".
  do piece.Append(*p++);
  while (*p != '\0' && *p != '/' && *p != '+');
  return piece;
}

Joined FoundPath(const Joined& name, const char* foundName) {
  if (!HasWildcards(name.CStr())) return name;
  Joined path;
  path.Assign(name.Data(), DirectoryPartLength(name.CStr()));
  path.Append(foundName);
  return path;
}

// Only the entry's letters are raised to capitals, so the given name must be in capitals already;
// "Path=C:\BIN" is then found as PATH.
const char* EnvironmentVariable(const char* upperName) {
  int nameLength = static_cast<int>(std::strlen(upperName));
  for (int i = 0; i < DosEnvCount(); ++i) {
    const char* entry = DosEnvString(i);
    bool matches = entry[nameLength] == '=';
    for (int j = 0; matches && j < nameLength; ++j) matches = DosUpper(entry[j]) == upperName[j];
    if (matches) return entry + nameLength + 1;
  }
  return nullptr;
}

Joined DosErrorText(int code) {
  switch (code) {
    case kDosFileNotFound:
      return "File not found";
    case kDosPathNotFound:
      return "Path not found";
    case kDosTooManyOpenFiles:
      return "Too many open files";
    case kDosAccessDenied:
      return "Access denied";
    case kDosNotEnoughMemory:
      return "Insufficient memory";
    case kDosInvalidDrive:
      return "Invalid drive specification";
    case kDosDiskWriteError:
      return "Insufficient disk space";
    case kDosDiskReadError:
      return "Read fault";
    default:
      break;
  }
  Joined text = "DOS error ";
  char digits[12];
  int count = 0;
  // A negative number is shown as 0.
  unsigned value = code < 0 ? 0u : static_cast<unsigned>(code);
  // Digits come out last first, so 65 is stored as '5', '6' and appended backwards. The loop runs
  // at least once, which gives 0 its digit.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) text.Append(digits[--count]);
  return text;
}

void Say(int outHandle, const Joined& line) {
  // A message that cannot be written has nowhere else to go: its failure is not reported.
  auto put = [outHandle](const char* bytes, int count) {
    if (outHandle == kNoHandle) {
      DosStdoutWrite(bytes, count);
    } else {
      DosWrite(outHandle, bytes, count);
    }
  };
  put(line.Data(), line.Length());
  put("\r\n", 2);
}

}  // namespace doscmd
