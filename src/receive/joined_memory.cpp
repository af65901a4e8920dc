// The memory of joined files: read and written whole, in a fixed buffer.
#include "receive/joined_memory.h"

#include "core/crc32.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

// The longest line: "MM DD " + a size of up to 10 digits + " " + 8 digits + " " + the identity
// + " " + a name line + CR LF.
constexpr int kLineMax = 6 + 10 + 1 + 8 + 1 + kIdentityLength + 1 + 79 + 2;
// The identity word of a join whose header had none.
constexpr char kNoIdentity[] = "-";
// RememberJoin appends to a buffer of this size without checking bounds, so kLineMax must grow
// with every change that lengthens a line.
constexpr int kMemoryMax = kMostRemembered * kLineMax;

// Entries 0 to Count - 1 are valid and stand in the file's order, oldest first; what lies beyond
// is left over from earlier reads.
struct Memory {
  RememberedJoin Entry[kMostRemembered];
  int Count = 0;
};

// Takes at most `most` digits and moves `at` past them. A digit too many stays unread, so the
// Blank that follows fails and the line is refused.
bool ReadDigits(const char*& at, const char* end, int most, int64_t& value) {
  value = 0;
  int digits = 0;
  while (at < end && *at >= '0' && *at <= '9' && digits < most) {
    value = value * 10 + (*at - '0');
    ++at;
    ++digits;
  }
  return digits > 0;
}

bool Blank(const char*& at, const char* end) {
  if (at >= end || *at != ' ') return false;
  ++at;
  return true;
}

// One line, without its CR LF, as an entry; false when it is not the layout.
bool ReadEntry(const char* at, const char* end, RememberedJoin& entry) {
  int64_t month = 0;
  int64_t day = 0;
  int64_t size = 0;
  if (!ReadDigits(at, end, 2, month) || !Blank(at, end) || !ReadDigits(at, end, 2, day) ||
      !Blank(at, end) || !ReadDigits(at, end, 10, size) || !Blank(at, end)) {
    return false;
  }
  constexpr int kDigits = 8;
  // Eight digits, the blank and at least one character of what follows must be left.
  if (end - at < kDigits + 2) return false;
  uint32_t crc = 0;
  if (!ReadCheckDigits(Joined(Text<kDigits>(Joined(at))), crc)) return false;
  at += kDigits;
  if (!Blank(at, end)) return false;
  // The identity word, when a blank follows it (a line of an earlier version has the name
  // line alone).
  const char* word = at;
  while (word < end && *word != ' ') ++word;
  // The slot may still hold the identity of a refused line or an earlier read; "-" and a line
  // without the word must leave it empty.
  entry.Identity.Clear();
  if (word < end) {
    const int length = static_cast<int>(word - at);
    Text<kIdentityLength> identity;
    // The cut only keeps the copy within its capacity: the test below uses the uncut length, so a
    // longer word is still refused.
    identity.Assign(at, length < kIdentityLength ? length : kIdentityLength);
    const bool none = length == 1 && *at == kNoIdentity[0];
    if (!none &&
        (length != kIdentityLength || !ReadIdentityLine(IdentityLine(identity, 0), entry.Identity))) {
      return false;
    }
    at = word + 1;
  }
  const int nameLength = static_cast<int>(end - at);
  // Ten digits can exceed 32 bits: 4294967300 is read whole above and refused here. The month's
  // range also guards the table index in RememberedDay.
  if (month < 1 || month > 12 || day < 1 || day > 31 || size > INT32_MAX || nameLength < 1 ||
      nameLength > 79) {
    return false;
  }
  entry.NameLine.Assign(at, nameLength);
  entry.Size = static_cast<int32_t>(size);
  entry.Crc = crc;
  entry.Month = static_cast<int16_t>(month);
  entry.Day = static_cast<int16_t>(day);
  return true;
}

void ReadMemory(Memory& memory) {
  static char text[kMemoryMax + 1];
  int length = 0;
  memory.Count = 0;
  if (DosReadHiddenFile(RunState.NsvDir.CStr(), kJoinedMemoryName, text, sizeof text, length) !=
      kDosOk)
    return;
  const char* end = text + length;
  for (const char* line = text; line < end && memory.Count < kMostRemembered;) {
    const char* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    // Lines ending in LF alone, or a last line with no end, are read too; the first test keeps an
    // empty line from looking at the byte before it.
    const char* textEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    // A refused line leaves Count as it is, so the next line overwrites the half-filled slot.
    if (ReadEntry(line, textEnd, memory.Entry[memory.Count])) ++memory.Count;
    line = lineEnd < end ? lineEnd + 1 : end;
  }
}

// The date is left out, so a copy arriving on a later day still matches.
bool SameJoin(const RememberedJoin& entry, const JoinKey& key) {
  return entry.NameLine == key.NameLine && entry.Size == key.Size && entry.Crc == key.Crc &&
         entry.Identity == key.Identity;
}

void AppendTwoDigits(Joined& line, int value) {
  line.Append(static_cast<char>('0' + value / 10 % 10));
  line.Append(static_cast<char>('0' + value % 10));
}

Joined EntryLine(const RememberedJoin& entry) {
  Joined line;
  AppendTwoDigits(line, entry.Month);
  line.Append(' ');
  AppendTwoDigits(line, entry.Day);
  line.Append(" " + DecimalText(entry.Size) + " ");
  line.Append(CheckDigits(entry.Crc));
  line.Append(' ');
  // The "-" holds the identity's place; without it ReadEntry would take the first word of a name
  // line with a blank for an identity.
  line.Append(entry.Identity.Empty() ? Joined(kNoIdentity) : Joined(entry.Identity));
  line.Append(' ');
  line.Append(entry.NameLine);
  line.Append("\r\n");
  return line;
}

}  // namespace

bool FindRememberedJoin(const JoinKey& key, RememberedJoin& found) {
  static Memory memory;
  ReadMemory(memory);
  // Searches from the newest back, so the latest wins if an edited file holds the same join twice.
  for (int n = memory.Count - 1; n >= 0; --n) {
    if (!SameJoin(memory.Entry[n], key)) continue;
    found = memory.Entry[n];
    return true;
  }
  return false;
}

int RememberJoin(const JoinKey& key) {
  static Memory memory;
  static char text[kMemoryMax];
  ReadMemory(memory);
  // The entries kept: not the same join, and room for the new one.
  int kept = 0;
  for (int n = 0; n < memory.Count; ++n) {
    // Closes the gaps in place: kept never passes n, so no unread entry is overwritten. With the
    // same join at index 2 of 5, entries 3 and 4 move to 2 and 3.
    if (!SameJoin(memory.Entry[n], key)) memory.Entry[kept++] = memory.Entry[n];
  }
  // With 100 kept, the oldest is skipped and 99 lines plus the new one make 100. If one of the 100
  // was the same join, 99 are kept and none is skipped.
  const int first = kept == kMostRemembered ? 1 : 0;
  int length = 0;
  // Lines are built anew from the entries, so text that ReadEntry refused is gone after the
  // rewrite.
  for (int n = first; n < kept; ++n) {
    const Joined line = EntryLine(memory.Entry[n]);
    for (int i = 0; i < line.Length(); ++i) text[length++] = line[i];
  }
  RememberedJoin entry;
  entry.NameLine = key.NameLine;
  entry.Size = key.Size;
  entry.Crc = key.Crc;
  entry.Identity = key.Identity;
  entry.Month = static_cast<int16_t>(RunState.TodayMonth);
  entry.Day = static_cast<int16_t>(RunState.TodayDay);
  const Joined line = EntryLine(entry);
  for (int i = 0; i < line.Length(); ++i) text[length++] = line[i];
  return DosWriteHiddenFile(kJoinedMemoryName, kJoinedMemoryTemporaryName, text, length);
}

int64_t JoinedMemoryLengthWithOneMore() {
  static char text[kMemoryMax + 1];
  int length = 0;
  if (DosReadHiddenFile(RunState.NsvDir.CStr(), kJoinedMemoryName, text, sizeof text, length) !=
      kDosOk) {
    length = 0;
  }
  // An upper bound: it allows for the longest line and ignores entries that RememberJoin would
  // drop.
  const int64_t longer = static_cast<int64_t>(length) + kLineMax;
  return longer < kMemoryMax ? longer : kMemoryMax;
}

int CountRemembered() {
  static Memory memory;
  ReadMemory(memory);
  return memory.Count;
}

// Needs a month of 1 to 12, which ReadEntry ensures; a default entry has month 0 and would index
// before the table.
Joined RememberedDay(const RememberedJoin& entry) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  return NumberToText(entry.Day, 3) + " " + kMonths[entry.Month - 1];
}
