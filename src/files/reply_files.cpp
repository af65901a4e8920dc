// The receipt and the request: their names, bytes and strict reader.
#include "files/reply_files.h"

#include "core/crc32.h"
#include "core/environment.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "platform/dos.h"

namespace {

constexpr char kReceiptMark[] = "Parlowen receipt";
constexpr char kRequestMark[] = "Parlowen request";
// The blank belongs to the word, so that StartsWith leaves the day alone; kPartsWord has none
// because each part brings its own.
constexpr char kJoinedWord[] = "JOINED ";
constexpr char kAskedWord[] = "ASKED ";
constexpr char kPartsWord[] = "PARTS";

// The lines of a reply, each without its CR LF; false when a line is too long, a line end is
// not CR LF, or the last line has none.
constexpr int kMostReplyLines = 4 + kMostParts / kPartsALine;

// With 100 parts at 20 a line there is room for nine lines: the mark, the identity, the check,
// five PARTS lines and the day.
struct ReplyLines {
  Joined Line[kMostReplyLines];
  int Count = 0;
};

// Cuts at each CR LF and steps over its LF, so an LF met at the top of the loop is a bare one. An
// empty line passes here and is left to ReadReply to refuse.
bool SplitLines(const char* bytes, int length, ReplyLines& lines) {
  lines.Count = 0;
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (bytes[i] == '\n') return false;
    if (bytes[i] != '\r') continue;
    if (i + 1 >= length || bytes[i + 1] != '\n') return false;
    const int count = i - start;
    if (count > Joined::kCapacity || lines.Count == kMostReplyLines) return false;
    lines.Line[lines.Count++].Assign(bytes + start, count);
    start = i + 2;
    ++i;
  }
  // start reaches length only when the last line has its CR LF; empty input has no line and fails
  // too.
  return start == length && lines.Count > 0;
}

// Eight digits fit an int32_t. For 20261327 the month comes out as 202613 % 100 = 13 and the word
// is refused; the date is held to 1 to 31 whatever the month.
bool ReadDayWord(const Joined& word, int32_t& day) {
  if (word.Length() != 8) return false;
  int32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    value = value * 10 + (word[i] - '0');
  }
  const int32_t month = value / 100 % 100;
  const int32_t date = value % 100;
  if (value < 19800101 || month < 1 || month > 12 || date < 1 || date > 31) return false;
  day = value;
  return true;
}

// rest is set only on a match, and is empty when the line is the word alone.
bool StartsWith(const Joined& line, const char* word, Joined& rest) {
  const Joined head(word);
  if (line.Length() < head.Length()) return false;
  for (int i = 0; i < head.Length(); ++i) {
    if (line[i] != head[i]) return false;
  }
  rest.Assign(line.Data() + head.Length(), line.Length() - head.Length());
  return true;
}

// " .001 .003": the parts after "PARTS", each above the one before.
bool ReadPartsLine(const Joined& line, bool (&wanted)[kMostParts], int& last) {
  // last is carried from one PARTS line to the next, so a part repeated or out of order is refused
  // across lines too.
  Joined rest;
  if (!StartsWith(line, kPartsWord, rest) || rest.Empty()) return false;
  constexpr int kWord = 5;  // " .0NN"
  if (rest.Length() % kWord != 0 || rest.Length() / kWord > kPartsALine) return false;
  for (int at = 0; at < rest.Length(); at += kWord) {
    // The fixed 0 after the point keeps the number within 0 to 99: .100 fails here, before it
    // could index wanted.
    if (rest[at] != ' ' || rest[at + 1] != '.' || rest[at + 2] != '0') return false;
    const char tens = rest[at + 3];
    const char ones = rest[at + 4];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
    const int part = (tens - '0') * 10 + (ones - '0');
    if (part <= last) return false;
    wanted[part] = true;
    last = part;
  }
  return true;
}

// Stops at cap instead of writing past the buffer. A request for 100 parts with a 23-character
// identity from node 7 takes 626 bytes, well inside kReplyMax.
void Put(char* buffer, int cap, int& length, const Joined& line) {
  for (int i = 0; i < line.Length() && length < cap; ++i) buffer[length++] = line[i];
  if (length < cap) buffer[length++] = '\r';
  if (length < cap) buffer[length++] = '\n';
}

}  // namespace

bool RepliesOffFor(int32_t node) {
  const Text<255> list = EnvironmentValue("PARLOWEN_NO_REPLIES");
  int32_t number = 0;
  bool inNumber = false;
  // One turn past the end sees a blank, so a number that ends the list is compared as well.
  for (int i = 0; i <= list.Length(); ++i) {
    const char c = i < list.Length() ? list[i] : ' ';
    if (c == '*') return true;
    if (c >= '0' && c <= '9') {
      number = inNumber ? number * 10 + (c - '0') : c - '0';
      // Held at 65536, a long run of digits cannot overflow the int32_t.
      if (number > 65535) number = 65536;
      inNumber = true;
      continue;
    }
    // A number is compared only once it has ended, so 70 does not name node 7. Any character but a
    // digit or the star ends it: 1x7 names 1 and 7.
    if (inNumber && number == node) return true;
    inNumber = false;
  }
  return false;
}

// The name depends on the identity and the kind alone, so a second request for the same transfer
// gets the same name, and WriteReplyFile gives 80 while the first still lies there.
Text<12> ReplyName(const TransferIdentity& identity, bool request) {
  const uint32_t crc = Crc32Final(Crc32Update(kCrc32Start, identity.Data(), identity.Length()));
  return Text<12>(CheckDigits(crc) + (request ? kRequestExtension : kReceiptExtension));
}

bool IsReplyName(const Joined& name, bool request) {
  if (name.Length() != 12) return false;
  Joined digits;
  digits.Assign(name.Data(), 8);
  uint32_t crc = 0;
  return ReadCheckDigits(digits, crc) &&
         Joined(name.Data() + 8) == Joined(request ? kRequestExtension : kReceiptExtension);
}

int ReplyBytes(const Reply& reply, char* buffer, int cap) {
  int length = 0;
  Put(buffer, cap, length, Joined(reply.Request ? kRequestMark : kReceiptMark));
  Put(buffer, cap, length, IdentityLine(reply.Identity, reply.From));
  Put(buffer, cap, length, FileCheckLine(reply.Crc));
  if (reply.Request) {
    Joined line;
    int inLine = 0;
    for (int n = 0; n < kMostParts; ++n) {
      if (!reply.Wanted[n]) continue;
      if (inLine == 0) line = kPartsWord;
      line.Append(" " + PartExtension(n));
      // A full line goes out at once, so the Put after the loop writes only a remainder: 25 parts
      // give lines of 20 and 5, and exactly 20 leave no empty PARTS line.
      if (++inLine == kPartsALine) {
        Put(buffer, cap, length, line);
        inLine = 0;
      }
    }
    if (inLine > 0) Put(buffer, cap, length, line);
    Put(buffer, cap, length, kAskedWord + DecimalText(reply.Day));
  } else {
    Put(buffer, cap, length, kJoinedWord + DecimalText(reply.Day));
  }
  return length;
}

int WriteReplyFile(const Joined& dosPath, const Reply& reply) {
  char buffer[kReplyMax];
  const int length = ReplyBytes(reply, buffer, sizeof buffer);
  int handle = kNoHandle;
  const int created = DosCreateNew(dosPath.CStr(), handle);
  // Returned before the delete below can be reached: a file in the way was not made by this call.
  if (created != kDosOk) return created;
  int result = DosWrite(handle, buffer, length);
  // The handle is closed after a failed write too; the error of the close counts only when the
  // write went well.
  const int closed = DosClose(handle);
  if (result == kDosOk) result = closed;
  if (result != kDosOk) DosDelete(dosPath.CStr());
  return result;
}

bool ReadReply(const char* bytes, int length, Reply& reply) {
  // Static storage is shared by all calls, so two must not run at once.
  static ReplyLines lines;
  if (length > kReplyMax || !SplitLines(bytes, length, lines) || lines.Count < 4) return false;
  // Filled aside and copied out only at the end, so a refused file leaves the caller's reply as it
  // was.
  Reply read;
  const Joined& mark = lines.Line[0];
  if (mark == Joined(kRequestMark)) {
    read.Request = true;
  } else if (!(mark == Joined(kReceiptMark))) {
    return false;
  }
  if (!ReadIdentityLine(lines.Line[1], read.Identity)) return false;
  read.From = SenderOfIdentityLine(lines.Line[1]);
  // The identity line of a reply holds the identity and the replying node, nothing more.
  if (read.From == 0 || !(IdentityLine(read.Identity, read.From) == lines.Line[1])) return false;
  if (!ReadFileCheckLine(lines.Line[2], read.Crc)) return false;
  Joined rest;
  if (!read.Request) {
    if (lines.Count != 4 || !StartsWith(lines.Line[3], kJoinedWord, rest) ||
        !ReadDayWord(rest, read.Day)) {
      return false;
    }
    reply = read;
    return true;
  }
  // -1 lets part 0 be the first one asked for.
  int last = -1;
  int line = 3;
  for (; line < lines.Count - 1; ++line) {
    if (!ReadPartsLine(lines.Line[line], read.Wanted, last)) return false;
  }
  // line still at 3 means that no PARTS line came, and a request that asks for nothing is refused.
  if (line == 3 || !StartsWith(lines.Line[line], kAskedWord, rest) ||
      !ReadDayWord(rest, read.Day)) {
    return false;
  }
  reply = read;
  return true;
}
