// The words of a parlowen-resend command.
#include "common/resend_words.h"

#include <cstring>

#include "core/crc32.h"
#include "core/part_files.h"

namespace {

// ".000" to ".099" at the start of the text: the part number, else -1.
int PartAt(const char* text) {
  // The tests run from left to right and stop at the first mismatch, so a text that ends early is
  // not read beyond its closing null.
  if (text[0] != '.' || text[1] != '0') return -1;
  if (text[2] < '0' || text[2] > '9' || text[3] < '0' || text[3] > '9') return -1;
  return (text[2] - '0') * 10 + (text[3] - '0');
}

constexpr int kExtensionLength = 4;

}  // namespace

bool ReadPartsWord(const char* word, PartSet& parts) {
  // Collected apart and copied out only when the whole word is good; on false the caller's parts
  // are unchanged.
  PartSet read;
  if (std::strcmp(word, kAllParts) == 0) {
    read.All = true;
    parts = read;
    return true;
  }
  const char* at = word;
  for (;;) {
    const int first = PartAt(at);
    if (first < 0) return false;
    at += kExtensionLength;
    int last = first;
    if (*at == '-') {
      last = PartAt(at + 1);
      // A bad range end gives -1, which is below any first, so this one test refuses both it and a
      // backward range.
      if (last < first) return false;
      at += 1 + kExtensionLength;
    }
    // For ".003-.005,.010" the first pass marks 3, 4 and 5, and the second marks 10.
    for (int n = first; n <= last; ++n) read.Wanted[n] = true;
    if (*at == '\0') break;
    if (*at != ',') return false;
    ++at;
  }
  parts = read;
  return true;
}

Joined PartsWord(const bool* marked, int from, int to, int room, int& next) {
  Joined word;
  next = to;
  for (int n = from; n < to; ++n) {
    if (!marked[n]) continue;
    int last = n;
    while (last + 1 < to && marked[last + 1]) ++last;
    Joined item = PartExtension(n);
    if (last > n) item.Append(("-" + PartExtension(last)).CStr());
    const int length = word.Length() + (word.Empty() ? 0 : 1) + item.Length();
    // The first item goes in even when it is longer than room, so a caller that passes next back
    // as from always moves forward. A run that does not fit is left whole for the next word.
    if (!word.Empty() && length > room) {
      next = n;
      return word;
    }
    if (!word.Empty()) word.Append(',');
    word.Append(item);
    n = last;
  }
  return word;
}

bool ReadCheckWord(const char* word, uint32_t& crc) {
  if (std::strlen(word) > 8) return false;
  Joined capitals;
  for (const char* c = word; *c != '\0'; ++c) {
    // Only a to f are raised; other characters pass unchanged for ReadCheckDigits to judge.
    capitals.Append(*c >= 'a' && *c <= 'f' ? static_cast<char>(*c - 'a' + 'A') : *c);
  }
  return ReadCheckDigits(capitals, crc);
}
