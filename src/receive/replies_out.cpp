// The replies a destination sends: written, handed to the relay tool, deleted.
#include "receive/replies_out.h"

#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/reply_files.h"
#include "files/sent_record.h"
#include "platform/dos.h"
#include "relay/run_command.h"

namespace {

// Requests and receipts share this one count, and it is never reset, so kMostRepliesSentARun
// bounds both kinds together for the life of the process.
int SentThisRun = 0;  // written by: SendReply

// True when the file under the reply's name in the current directory is a reply of the same
// kind and transfer, exactly its layout: one that a run stopped between writing it and deleting
// it left there (an operator's file under the name is anything else, and stays).
bool LeftByAStoppedRun(const Joined& name, const Reply& reply) {
  static char bytes[kReplyMax + 2];
  int length = 0;
  static Reply left;
  // The static object still holds the reply read by an earlier call, so it is cleared before
  // ReadReply fills it.
  left = Reply();
  return DosReadHiddenFile(".", name.CStr(), bytes, sizeof bytes, length) == kDosOk && length > 0 &&
         ReadReply(bytes, length, left) && left.Request == reply.Request &&
         left.Identity == reply.Identity;
}

// Sends the reply to the node that its transfer names; true when the relay tool took it.
bool SendReply(const Reply& reply, int32_t to, const Joined& what) {
  // A node with replies turned off gets nothing written, counted or logged, and the false result
  // makes the callers leave their counts of requests and receipts as they were.
  if (RepliesOffFor(to)) return false;
  if (SentThisRun >= kMostRepliesSentARun) {
    LogOutcome(what + " not sent to node " + DecimalText(to) + ": " +
               DecimalText(kMostRepliesSentARun) + " replies went out in this run already");
    return false;
  }
  const Joined name(ReplyName(reply.Identity, reply.Request));
  int written = WriteReplyFile(name, reply);
  // A leftover is deleted and written again rather than sent as it lies, because its day and parts
  // may be those of an earlier run. Any other file leaves written at kDosFileExists, which picks
  // the "in the way" wording below.
  if (written == kDosFileExists && LeftByAStoppedRun(name, reply) &&
      DosDelete(name.CStr()) == kDosOk) {
    written = WriteReplyFile(name, reply);
  }
  if (written != kDosOk) {
    NoteUnsent(what + " not sent to node " + DecimalText(to) + ": " +
               (written == kDosFileExists
                    ? name + " of the current directory is in the way"
                    : "DOS error " + DecimalText(written) + " writing " + name));
    return false;
  }
  // Counted before the tool's answer is known, so a refused reply uses up one of the run's places
  // too.
  ++SentThisRun;
  // The run's console is that of the receive run alone: the relay tool's reason for a refusal
  // goes to the log and the status.
  RunCommandQuietly(RelaySendTail(Text<6>(DecimalText(to)), name));
  const bool sent = CommandSucceeded();
  // The file goes whether or not the tool took it, so a refused reply does not block the next
  // attempt under the same name.
  DosDelete(name.CStr());
  if (sent) {
    LogOutcome(what + " sent to node " + DecimalText(to) + " as " + name);
  } else {
    NoteUnsent(what + " not taken by the relay tool for node " + DecimalText(to) + " as " + name +
               ": " + WhyTheCommandFailed());
  }
  return sent;
}

constexpr int kAskedWords = 8;
constexpr int kEarlierAskedWords = 7;  // a line without the receipts word
// The buffers for writing and reading the memory are sized from this, 100 lines of 256 bytes, so a
// line together with its CR LF has to fit in it.
constexpr int kAskedLineMax = 256;

// Accepts plain decimal from 0 to top: "0" passes, while "007", "+7" and an empty word do not. The
// limit of eight digits keeps the number within an int32_t, and value is untouched on failure.
bool ReadNumberWord(const Joined& word, int32_t top, int32_t& value) {
  if (word.Empty() || word.Length() > 8 || (word[0] == '0' && word.Length() > 1)) return false;
  int64_t number = 0;
  for (int i = 0; i < word.Length(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    number = number * 10 + (word[i] - '0');
  }
  if (number > top) return false;
  value = static_cast<int32_t>(number);
  return true;
}

// Splits the line at single spaces; the loop runs one step past the end to close the last word. A
// leading, trailing or doubled space makes an empty word and refuses the line, as does a ninth
// word. The caller's entry is assigned only once every word has passed.
bool ReadAskedLine(const Joined& line, AskedTransfer& entry) {
  Joined words[kAskedWords];
  int count = 0;
  for (int i = 0; i <= line.Length(); ++i) {
    if (i == line.Length() || line[i] == ' ') {
      if (count >= kAskedWords || words[count].Empty()) return false;
      ++count;
    } else if (count < kAskedWords) {
      words[count].Append(line[i]);
    } else {
      return false;
    }
  }
  if (count == kEarlierAskedWords) {
    // In a seven-word line the file stands where the receipts now do, so it has to be moved before
    // that place is overwritten with "0".
    words[7] = words[6];
    words[6] = "0";
  } else if (count != kAskedWords) {
    return false;
  }
  AskedTransfer read;
  if (words[0].Length() != kIdentityLength ||
      !ReadIdentityLine(IdentityLine(TransferIdentity(words[0]), 0), read.Identity)) {
    return false;
  }
  int32_t requests = 0;
  int32_t receipts = 0;
  // Days are held only to an upper bound, so the 0 of a transfer not yet asked for passes. The
  // file word is held to the 12 characters that AskedTransfer::File has room for.
  if (!ReadNumberWord(words[1], 65535, read.From) || read.From == 0 ||
      !ReadNumberWord(words[2], 99991231, read.FirstDay) ||
      !ReadNumberWord(words[3], 99991231, read.AskedDay) ||
      !ReadNumberWord(words[4], kMostRequests, requests) ||
      !ReadNumberWord(words[6], kMostReceipts, receipts) || words[7].Length() > 12) {
    return false;
  }
  read.Requests = static_cast<int16_t>(requests);
  read.Parts = words[5] == Joined("-") ? Joined() : words[5];
  read.Receipts = static_cast<int16_t>(receipts);
  read.File = words[7];
  entry = read;
  return true;
}

// The inverse of ReadAskedLine. Empty parts are written as "-", since an empty word would put two
// spaces together and the line would be refused when read back.
Joined AskedLine(const AskedTransfer& e) {
  return Joined(e.Identity) + " " + DecimalText(e.From) + " " + DecimalText(e.FirstDay) + " " +
         DecimalText(e.AskedDay) + " " + DecimalText(e.Requests) + " " +
         (e.Parts.Empty() ? Joined("-") : e.Parts) + " " + DecimalText(e.Receipts) + " " + e.File;
}

// Lines are written in entry order. New entries are appended and existing ones changed in place,
// so a lower index means a transfer first seen earlier, which MakeRoom relies on.
int WriteAskedMemory(const AskedMemory& memory) {
  static char text[kMostAskedKept * kAskedLineMax];
  int length = 0;
  for (int i = 0; i < memory.Count; ++i) {
    const Joined line = AskedLine(memory.Entry[i]) + "\r\n";
    for (int c = 0; c < line.Length(); ++c) text[length++] = line[c];
  }
  return DosWriteHiddenFile(kAskedMemoryName, kAskedMemoryTemporaryName, text, length);
}

AskedTransfer* FindAsked(AskedMemory& memory, const TransferIdentity& identity) {
  for (int i = 0; i < memory.Count; ++i) {
    if (memory.Entry[i].Identity == identity) return &memory.Entry[i];
  }
  return nullptr;
}

// Makes room for one more line: a joined transfer's goes first, the oldest; else the oldest.
void MakeRoom(AskedMemory& memory) {
  if (memory.Count < kMostAskedKept) return;
  int gone = 0;
  for (int i = 0; i < memory.Count; ++i) {
    if (memory.Entry[i].Parts == Joined(kJoinedMark)) {
      gone = i;
      break;
    }
  }
  // Closing the gap keeps the order of age. With A, B (joined) and C, gone is 1 and C moves to
  // index 1. Pointers into the memory taken before this may then point at another transfer's line.
  for (int i = gone + 1; i < memory.Count; ++i) memory.Entry[i - 1] = memory.Entry[i];
  --memory.Count;
}

// The memory's line of the transfer, added (first seen today) when it has none.
AskedTransfer& AskedEntry(AskedMemory& memory, const TransferChecks& sums, const Joined& file) {
  AskedTransfer* entry = FindAsked(memory, sums.Identity);
  if (entry != nullptr) return *entry;
  MakeRoom(memory);
  AskedTransfer& added = memory.Entry[memory.Count++];
  // The callers' memory is static and reading it resets only Count, so this slot may still hold an
  // old entry's counts and parts.
  added = AskedTransfer();
  added.Identity = sums.Identity;
  added.From = sums.From;
  added.FirstDay = TodayStamp();
  added.File = file;
  return added;
}

void KeepAsked(AskedMemory& memory, const Joined& why) {
  const int written = WriteAskedMemory(memory);
  if (written != kDosOk) {
    LogOutcome("the memory of asking not kept (" + why + "): DOS error " + DecimalText(written));
  }
}

// The parts the header still lacks: missing here, of a wrong size, or failing their checks,
// save those a copy set aside earlier will give back.
int WantedParts(const HeaderPlan& plan, bool (&wanted)[kMostParts]) {
  // Fails and TakeBack count only when the plan is kSetAside; under another action a missing part
  // is wanted whatever TakeBack says. Places beyond the header's part count are not written.
  int count = 0;
  for (int n = 0; n < plan.Parts.Count && n < kMostParts; ++n) {
    const bool lacking = !plan.Parts.Here[n] || n == plan.Parts.WrongPart ||
                         (plan.Action == ScanAction::kSetAside && plan.Fails[n]);
    wanted[n] = lacking && !(plan.Action == ScanAction::kSetAside && plan.TakeBack[n]);
    if (wanted[n]) ++count;
  }
  return count;
}

// This word serves the log and the memory line; the request itself carries the wanted array. With
// four-character extensions, twelve parts make 59 characters, and a thirteenth would make 64, so
// ",..." stands for it and the rest.
Joined PartsWord(const bool (&wanted)[kMostParts]) {
  Joined word;
  for (int n = 0; n < kMostParts; ++n) {
    if (!wanted[n]) continue;
    const Joined part = PartExtension(n);
    if (word.Length() + part.Length() + 1 > 60) {
      word.Append(",...");
      break;
    }
    if (!word.Empty()) word.Append(',');
    word.Append(part);
  }
  return word;
}

}  // namespace

// A file that cannot be read gives an empty memory, so its transfers count as first seen again. A
// bad line is skipped by itself, a last line without its newline is ignored, and of two lines with
// the same identity the first is kept.
void ReadAskedMemory(AskedMemory& memory) {
  static char text[kMostAskedKept * kAskedLineMax + 1];
  int length = 0;
  memory.Count = 0;
  if (DosReadHiddenFile(RunState.NsvDir.CStr(), kAskedMemoryName, text, sizeof text, length) !=
      kDosOk) {
    return;
  }
  for (int start = 0, i = 0; i < length && memory.Count < kMostAskedKept; ++i) {
    if (text[i] != '\n') continue;
    const int end = i > start && text[i - 1] == '\r' ? i - 1 : i;
    if (end - start <= Joined::kCapacity) {
      Joined line;
      line.Assign(text + start, end - start);
      AskedTransfer entry;
      if (ReadAskedLine(line, entry) && FindAsked(memory, entry.Identity) == nullptr) {
        memory.Entry[memory.Count++] = entry;
      }
    }
    start = i + 1;
  }
}

void AskForMissingParts(const HeaderPlan& plan) {
  const TransferChecks& sums = plan.Sums;
  if (plan.Checks != ChecksFound::kValid || sums.Identity.Empty() || sums.From == 0 ||
      RunState.ThisNode == 0 || sums.From == RunState.ThisNode) {
    return;
  }
  Reply reply;
  if (WantedParts(plan, reply.Wanted) == 0) return;
  static AskedMemory memory;
  ReadAskedMemory(memory);
  const int32_t today = TodayStamp();
  AskedTransfer* entry = FindAsked(memory, sums.Identity);
  if (entry == nullptr) {
    // First seen waiting today: the parts may still be on their way; a later day asks.
    AskedEntry(memory, sums, plan.File);
    KeepAsked(memory, "first seen");
    return;
  }
  // A header first seen on 20260501 is not asked for that day. On 20260502 the request goes and
  // AskedDay becomes 20260502, so a second run that day stops here. The <= also holds back a
  // request when the clock has been set to before FirstDay.
  if (entry->Parts == Joined(kJoinedMark) || today <= entry->FirstDay || entry->AskedDay == today ||
      entry->Requests >= kMostRequests) {
    return;
  }
  reply.Request = true;
  reply.Identity = sums.Identity;
  reply.From = RunState.ThisNode;
  reply.Crc = sums.File;
  reply.Day = today;
  const Joined parts = PartsWord(reply.Wanted);
  if (!SendReply(reply, sums.From,
                 "request for parts " + parts + " of " + plan.File + " (transfer " + sums.Identity +
                     ")")) {
    return;
  }
  // Reached only when the relay tool took the request. One that was refused or never written costs
  // none of the kMostRequests and may be tried again the same day.
  entry->AskedDay = today;
  ++entry->Requests;
  entry->Parts = parts;
  KeepAsked(memory, "asked");
}

void SendReceipt(const TransferChecks& sums, const Joined& file) {
  if (sums.Identity.Empty() || sums.From == 0 || RunState.ThisNode == 0 ||
      sums.From == RunState.ThisNode) {
    return;
  }
  static AskedMemory memory;
  ReadAskedMemory(memory);
  // A transfer that joined without ever waiting has no line yet and gets one here, so that its
  // receipts can be counted.
  AskedTransfer& asked = AskedEntry(memory, sums, file);
  Reply reply;
  reply.Identity = sums.Identity;
  reply.From = RunState.ThisNode;
  reply.Crc = sums.File;
  reply.Day = TodayStamp();
  const Joined what = "receipt of " + file + " (transfer " + sums.Identity + ")";
  if (asked.Receipts >= kMostReceipts) {
    LogOutcome(what + " not sent to node " + DecimalText(sums.From) + ": " +
               DecimalText(asked.Receipts) + " receipts of it went already");
  } else if (SendReply(reply, sums.From, what)) {
    // Only receipts the tool took are counted, so a refused one leaves room for another when the
    // header is delivered again.
    ++asked.Receipts;
  }
  // The mark is set even when no receipt went out, because the join itself ends the asking. A
  // later delivery finds it set and keeps the first join's day: joined on 20260504 and delivered
  // again on 20260506, AskedDay stays 20260504.
  if (!(asked.Parts == Joined(kJoinedMark))) {
    asked.Parts = kJoinedMark;
    asked.AskedDay = reply.Day;
  }
  KeepAsked(memory, "joined");
}
