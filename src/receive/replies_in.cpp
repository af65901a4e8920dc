// The replies that arrive at a sender: found, read whole without following a link, judged,
// recorded, removed.
#include "receive/replies_in.h"

#include "core/log.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/reply_files.h"
#include "files/sent_record.h"
#include "platform/dos.h"

namespace {

SentRecord Sent;  // written by: TakeArrivedReplies (read, then each receipt that counts)

// The judged reply's entry in the record, or nullptr with its refusal noted.
SentTransfer* EntryFor(const Reply& reply, const Joined& name) {
  const Joined what =
      name + " from node " + DecimalText(reply.From) + " (transfer " + reply.Identity + ")";
  SentTransfer* entry = FindSent(Sent, reply.Identity);
  if (entry == nullptr) {
    NoteRefusal(what + ": no transfer of that identity was sent from here");
    return nullptr;
  }
  if (!(Joined(entry->Node) == DecimalText(reply.From))) {
    NoteRefusal(what + ": " + entry->Path + " was sent to node " + entry->Node);
    return nullptr;
  }
  if (entry->Crc != reply.Crc) {
    NoteRefusal(what + ": its CRC-32 " + CheckDigits(reply.Crc) + " is not that of " + entry->Path +
                " as sent, " + CheckDigits(entry->Crc));
    return nullptr;
  }
  return entry;
}

void TakeReceipt(const Reply& reply, const Joined& name) {
  SentTransfer* entry = EntryFor(reply, name);
  if (entry == nullptr) return;
  if (entry->State == SentState::kJoined) {
    LogOutcome("receipt " + name + ": " + entry->Path + " was known joined at node " + entry->Node +
               " already");
    return;
  }
  entry->State = SentState::kJoined;
  entry->JoinedDay = reply.Day;
  const int written = WriteSentRecord(Sent);
  LogOutcome("receipt " + name + ": " + entry->Path + " (transfer " + entry->Identity +
             ") joined at node " + entry->Node + " on " + StampWords(reply.Day) +
             (written == kDosOk ? "" : "; not recorded: DOS error " + DecimalText(written)));
}

// Reads, judges and removes the reply under the name; false once the run's bound is reached.
void TakeReply(const Joined& name, bool request) {
  static char bytes[kReplyMax + 2];
  int length = 0;
  const int read =
      DosReadHiddenFile(RunState.NsvDir.CStr(), name.CStr(), bytes, sizeof bytes, length);
  Reply reply;
  if (read == kDosFileExists) {
    NoteRefusal(name + ": not an ordinary file of its own (a link, a device, a second name)");
  } else if (read != kDosOk || length == 0) {
    NoteRefusal(name + ": it could not be read" +
                (read == kDosOk ? Joined("") : " (DOS error " + DecimalText(read) + ")"));
  } else if (!ReadReply(bytes, length, reply) || reply.Request != request) {
    NoteRefusal(name + ": not a reply's layout");
  } else if (!(Joined(ReplyName(reply.Identity, request)) == name)) {
    NoteRefusal(name + ": not the name of its transfer " + reply.Identity);
  } else if (!request) {
    TakeReceipt(reply, name);
  }
  DosDelete((RunState.NsvDir + name).CStr());
}

// Takes the replies of one kind, up to what is left of the run's bound.
void TakeRepliesOfKind(bool request, int& taken) {
  DosSearchRec found;
  const Joined pattern = RunState.NsvDir + "*" + (request ? kRequestExtension : kReceiptExtension);
  for (int result = DosFindFirst(pattern.CStr(), kAttrArchive, found);
       result == kDosOk && taken < kMostRepliesARun; result = DosFindNext(found)) {
    const Joined name(found.Name);
    if (!IsReplyName(name, request)) continue;
    TakeReply(name, request);
    ++taken;
  }
}

}  // namespace

void TakeArrivedReplies() {
  ReadSentRecord(Sent);
  int taken = 0;
  TakeRepliesOfKind(false, taken);
}
