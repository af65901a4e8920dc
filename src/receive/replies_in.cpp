// The replies that arrive at a sender: found, read whole without following a link, judged,
// recorded, removed.
#include "receive/replies_in.h"

#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/header_reader.h"
#include "files/part_writer.h"
#include "files/rejoin_header.h"
#include "files/reply_files.h"
#include "files/sent_record.h"
#include "files/whole_file.h"
#include "platform/dos.h"
#include "relay/run_command.h"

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
  if (entry->State == SentState::kCancelled) {
    NoteRefusal(what + ": the staged transfer of " + entry->Path + " to node " + entry->Node +
                " was cancelled on " + StampWords(entry->SentDay) + "; nothing of it is sent");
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

// Sends part n of the recorded file to its node by the whole send's command tail: cut beside
// the file for the send and deleted after it, or, when the part file lies there already with
// the part's bytes, sent as it lies: a staged transfer under way keeps it for its step, while
// beside a file sent whole it is a copy that a stopped run left, deleted after the send as a
// cut one is. True when the relay tool took it.
bool SendPartAgain(const SentTransfer& entry, const TransferChecks& checks, int n) {
  const PathParts file = SplitPath(entry.Path);
  const Joined partFile = PartFileName(file, n);
  uint32_t crc = 0;
  int64_t length = 0;
  const bool lying = OrdinaryFileSize(partFile) >= 0;
  if (lying && (FileCrc32(partFile, crc, length) != kDosOk || crc != checks.Part[n])) {
    NoteUnsent("part " + partFile + " not sent again: a file of that name is in the way");
    return false;
  }
  if (!lying) {
    const int cut = WriteNewPart(entry.Path, kPartSize, n);
    if (cut != kDosOk) {
      NoteUnsent("part " + partFile + " not sent again: " +
                 (cut == kDosFileExists ? TemporaryPartName(entry.Path) + " is in the way"
                                        : "DOS error " + DecimalText(cut)));
      return false;
    }
  }
  RunCommandQuietly(RelaySendTail(entry.Node, partFile));
  const bool sent = CommandSucceeded();
  if (!lying || entry.State != SentState::kQueued) DosDelete(partFile.CStr());
  if (!sent) {
    NoteUnsent("part " + partFile + " not taken by the relay tool for node " + entry.Node + ": " +
               WhyTheCommandFailed());
  }
  return sent;
}

void TakeRequest(const Reply& reply, const Joined& name) {
  SentTransfer* entry = EntryFor(reply, name);
  if (entry == nullptr) return;
  const Joined what = name + " from node " + entry->Node + " (transfer " + entry->Identity + ")";
  const int32_t today = TodayStamp();
  if (entry->ServedDay == today && entry->ServedThatDay > 0) {
    NoteRefusal(what + ": a request of this transfer was served today already");
    return;
  }
  for (int n = entry->Parts; n < kMostParts; ++n) {
    if (reply.Wanted[n]) {
      NoteRefusal(what + ": it asks for part " + PartExtension(n) + " of a file of " +
                  DecimalText(entry->Parts) + " parts");
      return;
    }
  }
  static TransferChecks checks;
  checks = TransferChecks();
  if (ComputeTransferChecks(entry->Path, checks) != kDosOk || checks.File != entry->Crc ||
      checks.Parts != entry->Parts) {
    NoteRefusal(what + ": " + entry->Path + " is gone or has changed since it was sent");
    return;
  }
  // A staged transfer keeps its promise of little data a day: one asked-for part beside the
  // day's step.
  const int most = entry->State == SentState::kQueued ? 1 : kMostParts;
  Joined sent;
  int count = 0;
  for (int n = 0; n < entry->Parts && count < most; ++n) {
    if (!reply.Wanted[n]) continue;
    ++count;
    if (!SendPartAgain(*entry, checks, n)) continue;
    if (!sent.Empty()) sent.Append(',');
    sent.Append(PartExtension(n));
  }
  entry->ServedDay = today;
  entry->ServedThatDay = 1;
  const int written = WriteSentRecord(Sent);
  LogOutcome("request " + name + ": " + (sent.Empty() ? Joined("no part") : "parts " + sent) +
             " of " + entry->Path + " sent again to node " + entry->Node +
             (written == kDosOk ? "" : "; not recorded: DOS error " + DecimalText(written)));
}

// A node known to answer: one whose receipt or request this node took before.
bool KnownToAnswer(const Text<6>& node) {
  for (int i = 0; i < Sent.Count; ++i) {
    const SentTransfer& entry = Sent.Entry[i];
    if (entry.Node == node && (entry.State == SentState::kJoined || entry.ServedDay != 0)) {
      return true;
    }
  }
  return false;
}

// True when the header at the path is this transfer's rejoin header (its name line and its
// identity): one that a run stopped between writing and deleting it left.
bool IsLeftHeaderOf(const Joined& path, const SentTransfer& entry, const Joined& nameLine) {
  if (ReadHeaderKind(path) != HeaderKind::kRejoin) {
    CloseHeader();
    return false;
  }
  static TransferChecks read;
  read = TransferChecks();
  const bool ours =
      RunState.FileName == Text<79>(nameLine) && ReadRejoinSize() &&
      ReadHeaderChecks(PartCountFor(RunState.FileSize), read) == ChecksFound::kValid &&
      read.Identity == entry.Identity;
  CloseHeader();
  return ours;
}

// The rejoin header of a transfer that got no word within kDaysBeforeHeaderAgain goes again,
// written in the current directory as the send writes it and sent by the send's command tail,
// but only to a node known to answer, kMostHeaderResends times at most and while the file is
// unchanged.
void SendHeaderAgain(SentTransfer& entry, int32_t today) {
  const PathParts file = SplitPath(entry.Path);
  const Joined header = RejoinHeaderPath(file.Name);
  static TransferChecks checks;
  checks = TransferChecks();
  uint32_t crc = 0;
  int64_t size = 0;
  if (ComputeTransferChecks(entry.Path, checks) != kDosOk || checks.File != entry.Crc ||
      checks.Parts != entry.Parts || FileCrc32(entry.Path, crc, size) != kDosOk) {
    LogOutcome("rejoin header of " + entry.Path + " not sent again: the file is gone or changed");
    entry.HeaderResends = kMostHeaderResends;
    return;
  }
  if (OrdinaryFileSize(header) >= 0 && IsLeftHeaderOf(header, entry, file.Name + file.Ext)) {
    DosDelete(header.CStr());
  }
  if (OrdinaryFileSize(header) >= 0 || OrdinaryFileSize(TemporaryPathFor(header)) >= 0) {
    NoteUnsent("rejoin header of " + entry.Path + " not sent again: " + header +
               " of the current directory is in the way");
    return;
  }
  checks.Identity = entry.Identity;
  checks.From = RunState.ThisNode;
  WriteRejoinHeader(header, file.Name + file.Ext, static_cast<int32_t>(size), &checks);
  RunCommandQuietly(RelaySendTail(entry.Node, header));
  const bool sent = CommandSucceeded();
  DosDelete(header.CStr());
  ++entry.HeaderResends;
  entry.SentDay = today;
  if (sent) {
    LogOutcome("rejoin header of " + entry.Path + " (transfer " + entry.Identity +
               ") sent again to node " + entry.Node + ": no word since it was sent");
  } else {
    NoteUnsent("rejoin header of " + entry.Path + " (transfer " + entry.Identity +
               ") not taken by the relay tool for node " + entry.Node + ": " +
               WhyTheCommandFailed());
  }
}

void SendHeadersWithoutWord() {
  const int32_t today = TodayStamp();
  int resent = 0;
  for (int i = 0; i < Sent.Count && resent < kMostHeaderResendsARun; ++i) {
    SentTransfer& entry = Sent.Entry[i];
    if (entry.State != SentState::kSent || entry.HeaderResends >= kMostHeaderResends ||
        DaysBetween(entry.SentDay, today) < kDaysBeforeHeaderAgain || !KnownToAnswer(entry.Node)) {
      continue;
    }
    SendHeaderAgain(entry, today);
    ++resent;
  }
  if (resent == 0) return;
  const int written = WriteSentRecord(Sent);
  if (written != kDosOk)
    LogOutcome("headers sent again not recorded: DOS error " + DecimalText(written));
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
  } else {
    TakeRequest(reply, name);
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
  TakeRepliesOfKind(true, taken);
  SendHeadersWithoutWord();
}
