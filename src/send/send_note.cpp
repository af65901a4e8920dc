// The note of whole sends under way: read and written whole, in a fixed buffer.
#include "send/send_note.h"

#include "core/crc32.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

// The longest line: a node of 6 + " " + a size of up to 10 digits + " " + 8 digits + " " + the
// identity + " " + a name line of 12 + CR LF.
constexpr int kLineMax = 6 + 1 + 10 + 1 + 8 + 1 + kIdentityLength + 1 + 12 + 2;
constexpr int kNoteMax = kMostNotedSends * kLineMax;

// The word from at up to the next blank or the end; at moves past the blank.
Joined NextWord(const char*& at, const char* end) {
  const char* start = at;
  while (at < end && *at != ' ') ++at;
  Joined word;
  word.Assign(start, static_cast<int>(at - start));  // a word too long for any field is cut
  if (at < end) ++at;
  return word;
}

bool AllDigits(const Joined& word) {
  if (word.Empty() || word.Length() > 10) return false;
  for (int i = 0; i < word.Length(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
  }
  return true;
}

// One line, without its CR LF, as an entry; false when it is not the layout.
bool ReadEntry(const char* at, const char* end, NotedSend& entry) {
  const Joined node = NextWord(at, end);
  const Joined size = NextWord(at, end);
  const Joined crc = NextWord(at, end);
  const Joined identity = NextWord(at, end);
  const Joined name = NextWord(at, end);
  if (at != end || node.Empty() || node.Length() > 6 || !AllDigits(size) || name.Empty() ||
      name.Length() > 12 || identity.Length() != kIdentityLength) {
    return false;
  }
  int64_t bytes = 0;
  for (int i = 0; i < size.Length(); ++i) bytes = bytes * 10 + (size[i] - '0');
  if (bytes > INT32_MAX || crc.Length() != 8 || !ReadCheckDigits(crc, entry.Crc) ||
      !ReadIdentityLine(IdentityLine(TransferIdentity(identity), 0), entry.Identity)) {
    return false;
  }
  entry.Node = Text<6>(node);
  entry.Size = static_cast<int32_t>(bytes);
  entry.NameLine = Text<12>(name);
  return true;
}

int ReadNote(const Joined& nsvDir, NotedSend* sends) {
  static char text[kNoteMax + 1];
  int length = 0;
  if (DosReadHiddenFile(nsvDir.CStr(), kSendNoteName, text, sizeof text, length) != kDosOk) {
    return 0;
  }
  int count = 0;
  const char* end = text + length;
  for (const char* line = text; line < end && count < kMostNotedSends;) {
    const char* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    const char* textEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    if (ReadEntry(line, textEnd, sends[count])) ++count;
    line = lineEnd < end ? lineEnd + 1 : end;
  }
  return count;
}

// The entry of this run's send: RunState's node, name and size, and the file's CRC-32.
NotedSend ThisSend(uint32_t fileCrc) {
  NotedSend send;
  send.Node = RunState.Node;
  send.Size = static_cast<int32_t>(RunState.FileSize);
  send.Crc = fileCrc;
  send.NameLine = Text<12>(RunState.NamePart + RunState.ExtPart);
  return send;
}

bool SameSend(const NotedSend& a, const NotedSend& b) {
  return a.Node == b.Node && a.Size == b.Size && a.Crc == b.Crc && a.NameLine == b.NameLine;
}

Joined EntryLine(const NotedSend& entry) {
  return entry.Node + " " + DecimalText(entry.Size) + " " + CheckDigits(entry.Crc) + " " +
         entry.Identity + " " + entry.NameLine + "\r\n";
}

// Rewrites the note with the noted sends other than `send`, and then `send` when `add`.
int WriteNoteWith(const NotedSend& send, bool add) {
  static NotedSend sends[kMostNotedSends];
  static char text[kNoteMax];
  const int count = ReadNote(RunState.NsvDir, sends);
  int kept = 0;
  for (int n = 0; n < count; ++n) {
    if (!SameSend(sends[n], send)) sends[kept++] = sends[n];
  }
  const int first = add && kept == kMostNotedSends ? 1 : 0;
  int length = 0;
  auto put = [&](const NotedSend& entry) {
    const Joined line = EntryLine(entry);
    for (int i = 0; i < line.Length(); ++i) text[length++] = line[i];
  };
  for (int n = first; n < kept; ++n) put(sends[n]);
  if (add) put(send);
  if (!add && kept == count) return kDosOk;  // nothing of this send was noted
  return DosWriteHiddenFile(kSendNoteName, kSendNoteTemporaryName, text, length);
}

}  // namespace

TransferIdentity IdentityOfThisSend(uint32_t fileCrc) {
  static NotedSend sends[kMostNotedSends];
  const int count = ReadNote(RunState.NsvDir, sends);
  const NotedSend mine = ThisSend(fileCrc);
  for (int n = count - 1; n >= 0; --n) {
    if (SameSend(sends[n], mine)) return sends[n].Identity;
  }
  return NewTransferIdentity();
}

int NoteThisSend(uint32_t fileCrc, const TransferIdentity& identity) {
  NotedSend send = ThisSend(fileCrc);
  send.Identity = identity;
  return WriteNoteWith(send, true);
}

int ClearThisSend(uint32_t fileCrc) {
  return WriteNoteWith(ThisSend(fileCrc), false);
}

int ReadNotedSends(const Joined& nsvDir, NotedSend* sends) {
  return ReadNote(nsvDir, sends);
}

Joined NotedSendDay(const NotedSend& send) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const char* digits = send.Identity.CStr();
  const int month = (digits[4] - '0') * 10 + (digits[5] - '0');
  const int day = (digits[6] - '0') * 10 + (digits[7] - '0');
  Joined text = NumberToText(day, 3) + " ";
  text.Append(month >= 1 && month <= 12 ? kMonths[month - 1] : "?");
  text.Append(' ');
  text.Append(send.Identity.CStr(), 4);
  return text;
}
