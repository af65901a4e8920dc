// The record of what this node sent: read and written whole, in a fixed buffer.
#include "files/sent_record.h"

#include "core/crc32.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

// The longest line: the identity, a node of 6, 8 digits, 3, the state, four days of 8, two
// counts of up to 5, a path of 79, nine blanks and CR LF.
constexpr int kLineMax = kIdentityLength + 6 + 8 + 3 + 1 + 4 * 8 + 2 * 5 + 79 + 9 + 2;
constexpr int kRecordMax = kMostSentKept * kLineMax;
// One word for each field SentLine writes, with the path last, so a path holding a blank makes a
// twelfth word and the line is refused.
constexpr int kWords = 11;

// The words of a line, split at single blanks; false when there are not exactly kWords or a
// word is empty.
bool SplitWords(const Joined& line, Joined (&words)[kWords]) {
  int count = 0;
  // Runs one step past the last character, so the end of the line closes the last word just as a
  // blank would; an empty line thus gives an empty word and is refused.
  for (int i = 0; i <= line.Length(); ++i) {
    if (i == line.Length() || line[i] == ' ') {
      if (count >= kWords || words[count].Empty()) return false;
      ++count;
      continue;
    }
    if (count >= kWords) return false;
    words[count].Append(line[i]);
  }
  return count == kWords;
}

// Takes digits alone with no leading zero: 3 and 0 pass, 03 does not. The limit `most` is tested
// before the loop and is 8 at its largest here, so the 64-bit sum cannot overflow before it is
// held against `top`. On failure the value is left as it was.
bool ReadPlainNumber(const Joined& word, int most, int32_t top, int32_t& value) {
  if (word.Empty() || word.Length() > most || (word[0] == '0' && word.Length() > 1)) return false;
  int64_t result = 0;
  for (int i = 0; i < word.Length(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    result = result * 10 + (word[i] - '0');
  }
  if (result > top) return false;
  value = static_cast<int32_t>(result);
  return true;
}

bool ReadDay(const Joined& word, int32_t& day) {
  if (!ReadPlainNumber(word, 8, 99991231, day)) return false;
  if (day == 0) return true;
  const int32_t month = day / 100 % 100;
  const int32_t date = day % 100;
  return day >= 19800101 && month >= 1 && month <= 12 && date >= 1 && date <= 31;
}

bool IsNodeWord(const Joined& word) {
  if (word.Empty() || word.Length() > 6) return false;
  for (int i = 0; i < word.Length(); ++i) {
    const char c = word[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

// Days since a fixed day, for the count of days between two.
int64_t DayNumber(int32_t stamp) {
  int64_t year = stamp / 10000;
  const int64_t month = stamp / 100 % 100;
  const int64_t day = stamp % 100;
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end, where it shifts no later month.
  if (month <= 2) --year;
  const int64_t era = year / 400;
  const int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  // For 20280228 this is day 364 of year 27 and comes to 10225; 20280301 is day 0 of year 28 and
  // comes to 10227, two days on across 29 February.
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

Joined StateWord(SentState state) {
  Joined word;
  word.Append(static_cast<char>(state));
  return word;
}

}  // namespace

Joined SentLine(const SentTransfer& e) {
  return Joined(e.Identity) + " " + e.Node + " " + CheckDigits(e.Crc) + " " + DecimalText(e.Parts) +
         " " + StateWord(e.State) + " " + DecimalText(e.SentDay) + " " + DecimalText(e.JoinedDay) +
         " " + DecimalText(e.ServedDay) + " " + DecimalText(e.ServedThatDay) + " " +
         DecimalText(e.HeaderResends) + " " + e.Path;
}

bool ReadSentLine(const Joined& line, SentTransfer& entry) {
  Joined words[kWords];
  if (!SplitWords(line, words)) return false;
  // Filled field by field and copied to the caller's entry at the very end, so a refused line
  // leaves that entry as it was.
  SentTransfer read;
  // The word is wrapped as an identity line and put through that line's own reader, so its form is
  // judged in one place; what comes back must equal the word exactly.
  if (words[0].Length() != kIdentityLength ||
      !ReadIdentityLine(IdentityLine(TransferIdentity(words[0]), 0), read.Identity) ||
      !(Joined(read.Identity) == words[0])) {
    return false;
  }
  if (!IsNodeWord(words[1])) return false;
  read.Node = words[1];
  if (!ReadCheckDigits(words[2], read.Crc)) return false;
  int32_t number = 0;
  if (!ReadPlainNumber(words[3], 3, kMostParts, number)) return false;
  read.Parts = static_cast<int16_t>(number);
  if (words[4].Length() != 1) return false;
  const char state = words[4][0];
  if (state != 'Q' && state != 'S' && state != 'J' && state != 'C') return false;
  read.State = static_cast<SentState>(state);
  if (!ReadDay(words[5], read.SentDay) || read.SentDay == 0 || !ReadDay(words[6], read.JoinedDay) ||
      !ReadDay(words[7], read.ServedDay)) {
    return false;
  }
  // State J and a joining day go together: J with day 0 is refused, and so is S with a day. Code
  // that sets kJoined must set JoinedDay too, or the entry is dropped at the next read.
  if ((read.State == SentState::kJoined) != (read.JoinedDay != 0)) return false;
  if (!ReadPlainNumber(words[8], 5, 32767, number)) return false;
  read.ServedThatDay = static_cast<int16_t>(number);
  if (!ReadPlainNumber(words[9], 5, 32767, number)) return false;
  read.HeaderResends = static_cast<int16_t>(number);
  if (words[10].Length() > 79) return false;
  read.Path = words[10];
  entry = read;
  return true;
}

void ReadSentRecord(SentRecord& record) {
  static char text[kRecordMax + 1];
  int length = 0;
  record.Count = 0;
  if (DosReadHiddenFile(RunState.NsvDir.CStr(), kSentRecordName, text, sizeof text, length) !=
      kDosOk) {
    return;
  }
  const char* end = text + length;
  for (const char* line = text; line < end && record.Count < kMostSentKept;) {
    const char* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    const char* textEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    const int count = static_cast<int>(textEnd - line);
    if (count <= Joined::kCapacity) {
      Joined words;
      words.Assign(line, count);
      SentTransfer entry;
      // When two lines bear one identity the first stays and the later is dropped, so FindSent has
      // a single answer.
      if (ReadSentLine(words, entry) && FindSent(record, entry.Identity) == nullptr) {
        record.Entry[record.Count++] = entry;
      }
    }
    line = lineEnd < end ? lineEnd + 1 : end;
  }
}

int WriteSentRecord(const SentRecord& record) {
  static char text[kRecordMax];
  int length = 0;
  for (int i = 0; i < record.Count; ++i) {
    const Joined line = SentLine(record.Entry[i]) + "\r\n";
    // A line goes in whole or the loop ends, so the text cannot finish in half an entry.
    if (length + line.Length() > kRecordMax) break;
    for (int c = 0; c < line.Length(); ++c) text[length++] = line[c];
  }
  return DosWriteHiddenFile(kSentRecordName, kSentRecordTemporaryName, text, length);
}

// The pointer leads into record.Entry itself, so a change through it changes the record. Once
// entries are shifted or removed it may point at another transfer and must be looked up again.
SentTransfer* FindSent(SentRecord& record, const TransferIdentity& identity) {
  for (int i = 0; i < record.Count; ++i) {
    if (record.Entry[i].Identity == identity) return &record.Entry[i];
  }
  return nullptr;
}

int RecordSent(const SentTransfer& entry) {
  static SentRecord record;
  ReadSentRecord(record);
  // One staged transfer of a file at a time (its record lies beside it): a new one set up
  // replaces whatever earlier one of that file was still queued.
  if (entry.State == SentState::kQueued) {
    // Closes the gaps in place: kept is never above i, so an entry is read before its slot is
    // written over.
    int kept = 0;
    for (int i = 0; i < record.Count; ++i) {
      const SentTransfer& old = record.Entry[i];
      // A queued entry of the same identity is not dropped here, so FindSent below still finds it
      // and it is replaced where it stands.
      const bool replaced = old.State == SentState::kQueued && old.Path == entry.Path &&
                            !(old.Identity == entry.Identity);
      if (!replaced) record.Entry[kept++] = old;
    }
    record.Count = kept;
  }
  SentTransfer* same = FindSent(record, entry.Identity);
  if (same != nullptr) {
    *same = entry;
    return WriteSentRecord(record);
  }
  // Comes after a replaced queued entry has gone, so that slot is used before the oldest is given
  // up. With 100 entries, Entry[0] is overwritten, the rest move down one and the new one lands in
  // Entry[99].
  if (record.Count == kMostSentKept) {
    for (int i = 1; i < record.Count; ++i) record.Entry[i - 1] = record.Entry[i];
    --record.Count;
  }
  record.Entry[record.Count++] = entry;
  return WriteSentRecord(record);
}

int RecordCancelled(const TransferIdentity& identity, const Text<6>& node, const Joined& path) {
  static SentRecord record;
  ReadSentRecord(record);
  for (int i = 0; i < record.Count; ++i) {
    SentTransfer& entry = record.Entry[i];
    const bool same =
        identity.Empty() ? entry.Path == path && entry.Node == node : entry.Identity == identity;
    // An entry already sent, joined or cancelled is passed over, so a late cancel does not alter
    // it; the search goes on, as a later entry may match by path and node.
    if (!same || entry.State != SentState::kQueued) continue;
    entry.State = SentState::kCancelled;
    entry.SentDay = TodayStamp();
    return WriteSentRecord(record);
  }
  return kDosOk;
}

void RecordSentNow(const TransferChecks& checks, const Text<6>& node, const Joined& path,
                   SentState state) {
  // JoinedDay, ServedDay and both counts stay 0, also when this entry replaces one of the same
  // identity. With JoinedDay 0, a state of kJoined would be refused by ReadSentLine.
  SentTransfer entry;
  entry.Identity = checks.Identity;
  entry.Node = node;
  entry.Crc = checks.File;
  entry.Parts = checks.Parts;
  entry.State = state;
  entry.SentDay = TodayStamp();
  entry.Path = path;
  const int result = RecordSent(entry);
  if (result != kDosOk) {
    LogOutcome("not recorded as sent " + path + " (transfer " + checks.Identity + "): DOS error " +
               DecimalText(result));
  }
}

namespace {

void ReadDatedLines(const char* name, DatedLines& lines) {
  static char text[kMostDatedLinesKept * (Joined::kCapacity + 2) + 1];
  int length = 0;
  lines.Count = 0;
  if (DosReadHiddenFile(RunState.NsvDir.CStr(), name, text, sizeof text, length) != kDosOk) return;
  for (int start = 0, i = 0; i < length && lines.Count < kMostDatedLinesKept; ++i) {
    if (text[i] != '\n') continue;
    const int end = i > start && text[i - 1] == '\r' ? i - 1 : i;
    if (end - start <= Joined::kCapacity && end > start) {
      lines.Line[lines.Count++].Assign(text + start, end - start);
    }
    start = i + 1;
  }
}

// Adds today's line to the hidden file, the oldest going once kMostDatedLinesKept are kept.
void KeepDatedLine(const char* name, const char* temporaryName, const Joined& text) {
  static DatedLines lines;
  ReadDatedLines(name, lines);
  if (lines.Count == kMostDatedLinesKept) {
    for (int i = 1; i < lines.Count; ++i) lines.Line[i - 1] = lines.Line[i];
    --lines.Count;
  }
  lines.Line[lines.Count++] = DecimalText(TodayStamp()) + " " + text;
  // Room for kMostDatedLinesKept lines at full capacity, each with CR LF, so the copying below
  // needs no bounds test.
  static char out[kMostDatedLinesKept * (Joined::kCapacity + 2)];
  int length = 0;
  for (int i = 0; i < lines.Count; ++i) {
    for (int c = 0; c < lines.Line[i].Length(); ++c) out[length++] = lines.Line[i][c];
    out[length++] = '\r';
    out[length++] = '\n';
  }
  const int result = DosWriteHiddenFile(name, temporaryName, out, length);
  if (result != kDosOk) LogOutcome(Joined(name) + " not kept: DOS error " + DecimalText(result));
}

}  // namespace

void ReadRefusals(DatedLines& refusals) {
  ReadDatedLines(kRefusedRepliesName, refusals);
}

void NoteRefusal(const Joined& text) {
  LogOutcome("refused " + text);
  KeepDatedLine(kRefusedRepliesName, kRefusedRepliesTemporaryName, text);
}

void ReadUnsent(DatedLines& unsent) {
  ReadDatedLines(kUnsentRepliesName, unsent);
}

void NoteUnsent(const Joined& text) {
  LogOutcome(text);
  KeepDatedLine(kUnsentRepliesName, kUnsentRepliesTemporaryName, text);
}

int32_t TodayStamp() {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  // 2026, 12 and 26 give 20260000 + 1200 + 26 = 20261226, so a later day is the larger number.
  return static_cast<int32_t>(year) * 10000 + month * 100 + day;
}

Joined StampWords(int32_t stamp) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const int month = stamp / 100 % 100;
  // Keeps the index inside kMonths: a stamp of 0 has month 0 and comes back as plain digits.
  if (month < 1 || month > 12) return DecimalText(stamp);
  return DecimalText(stamp % 100) + " " + kMonths[month - 1] + " " + DecimalText(stamp / 10000);
}

// Stamps cannot be subtracted directly: 20270102 less 20261230 is 8872, while the days are 3
// apart.
int32_t DaysBetween(int32_t earlier, int32_t later) {
  const int64_t days = DayNumber(later) - DayNumber(earlier);
  return days > 0 ? static_cast<int32_t>(days) : 0;
}
