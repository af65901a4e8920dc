// The command line as DOS hands it over, on every host: the words of the command tail, or of
// the arguments joined with blanks, cut at every character of code 0 to 32.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_shared.h"

namespace {

// The command tail, when the host hands the command line over whole...
const char* gTail = "";
// ...or the arguments, when it hands them over one by one (gArgs not null).
int gArgCount = 0;
char** gArgs = nullptr;

bool IsWordBreak(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Finds word n (from 1) of one text; counts words into seen. True when word n was found.
bool FindWordIn(const char* p, int n, int& seen, const char*& start, int& length) {
  while (*p != '\0') {
    while (*p != '\0' && IsWordBreak(*p)) ++p;
    if (*p == '\0') break;
    const char* wordStart = p;
    while (*p != '\0' && !IsWordBreak(*p)) ++p;
    if (++seen == n) {
      start = wordStart;
      length = static_cast<int>(p - wordStart);
      return true;
    }
  }
  return false;
}

// Finds word n (from 1); gives the count of words when n is past them. The blank between two
// arguments is a word break, so no word spans two arguments.
int FindWord(int n, const char*& start, int& length) {
  int seen = 0;
  if (gArgs == nullptr) {
    FindWordIn(gTail, n, seen, start, length);
    return seen;
  }
  for (int i = 1; i < gArgCount; ++i) {
    if (FindWordIn(gArgs[i], n, seen, start, length)) return seen;
  }
  return seen;
}

}  // namespace

namespace dosshared {

void TakeArguments(int argc, char** argv) {
  gArgCount = argc;
  gArgs = argv;
}

void TakeCommandTail(const char* tail) {
  gTail = tail;
  gArgs = nullptr;
}

}  // namespace dosshared

int DosParamCount() {
  const char* start;
  int length;
  return FindWord(0, start, length);
}

int DosParamStr(int n, char* buf, int cap) {
  const char* start = "";
  int length = 0;
  if (n < 1 || FindWord(n, start, length) < n) length = 0;
  if (cap > 0) {
    int copied = length < cap - 1 ? length : cap - 1;
    std::memcpy(buf, start, static_cast<size_t>(copied));
    buf[copied] = '\0';
  }
  return length;
}
