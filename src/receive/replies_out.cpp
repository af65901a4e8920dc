// The replies a destination sends: written, handed to the relay tool, deleted.
#include "receive/replies_out.h"

#include "core/log.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/reply_files.h"
#include "files/sent_record.h"
#include "platform/dos.h"
#include "relay/run_command.h"

namespace {

int SentThisRun = 0;  // written by: SendReply

// Sends the reply to the node that its transfer names; true when the relay tool took it.
bool SendReply(const Reply& reply, int32_t to, const Joined& what) {
  if (SentThisRun >= kMostRepliesSentARun) {
    LogOutcome(what + " not sent to node " + DecimalText(to) + ": " +
               DecimalText(kMostRepliesSentARun) + " replies went out in this run already");
    return false;
  }
  const Joined name(ReplyName(reply.Identity, reply.Request));
  const int written = WriteReplyFile(name, reply);
  if (written != kDosOk) {
    LogOutcome(what + " not sent to node " + DecimalText(to) + ": " +
               (written == kDosFileExists
                    ? name + " of the current directory is in the way"
                    : "DOS error " + DecimalText(written) + " writing " + name));
    return false;
  }
  ++SentThisRun;
  RunCommand(RelaySendTail(Text<6>(DecimalText(to)), name));
  const bool sent = RunState.DosStatus == 0 && CommandSucceeded();
  DosDelete(name.CStr());
  LogOutcome(what + (sent ? " sent to node " : " not taken by the relay tool for node ") +
             DecimalText(to) + " as " + name);
  return sent;
}

}  // namespace

void SendReceipt(const TransferChecks& sums, const Joined& file) {
  if (sums.Identity.Empty() || sums.From == 0 || RunState.ThisNode == 0 ||
      sums.From == RunState.ThisNode) {
    return;
  }
  Reply reply;
  reply.Identity = sums.Identity;
  reply.From = RunState.ThisNode;
  reply.Crc = sums.File;
  reply.Day = TodayStamp();
  SendReply(reply, sums.From, "receipt of " + file + " (transfer " + sums.Identity + ")");
}
