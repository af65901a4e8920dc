// The command that sends a waiting file's missing parts again.
#include "status/resend_hint.h"

#include "common/resend_words.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_reader.h"
#include "files/transfer_checks.h"
#include "relay/relay_config.h"

namespace {

constexpr int kLineWidth = 78;

// The CRC-32 of the whole file, when the rejoin header carries valid check lines.
bool HeaderFileCheck(const HeaderPlan& plan, uint32_t& crc) {
  ReadHeaderKind(NsvHeaderPath(RunState.NsvDir, plan.Header));
  TransferChecks checks;
  const bool valid =
      ReadRejoinSize() && ReadHeaderChecks(plan.PartCount, checks) == ChecksFound::kValid;
  CloseHeader();
  crc = checks.File;
  return valid;
}

}  // namespace

int32_t ThisNodeNumber() {
  RelayConfig config;
  const RelayConfigResult found = LookUpRelayConfig(RelayConfigFromEnvironment(), config);
  return found.Outcome == RelayConfigOutcome::kRead ? NodeNumberOfLine(config.Block.Lines[0]) : 0;
}

int ResendCommandLines(const HeaderPlan& plan, Joined* lines, int capacity) {
  bool missing[kMostParts] = {};
  // A part that fails its check counts as missing: its right copy is still to come, unless -r
  // takes it back from a copy set aside earlier.
  for (int n = 0; n < plan.Parts.Count; ++n) {
    missing[n] = (!plan.Parts.Here[n] || plan.Fails[n]) && !plan.TakeBack[n];
  }
  const int32_t node = ThisNodeNumber();
  const Joined nodeWord = node > 0 ? DecimalText(node) : Joined("NODE");
  uint32_t crc = 0;
  const Joined checkWords =
      HeaderFileCheck(plan, crc) ? " " + Joined(kCheckOption) + " " + CheckDigits(crc) : Joined("");
  const Joined command = "    " + Joined(kResendProgram) + " " + nodeWord + " " + plan.File + " ";
  const int room = kLineWidth - command.Length() - checkWords.Length();

  int count = 0;
  lines[count++] =
      "  resend: unless they are on the way, the sender runs where " + plan.File + " lies:";
  for (int from = 0; from < plan.Parts.Count && count < capacity - 1;) {
    int next = 0;
    const Joined parts = PartsWord(missing, from, plan.Parts.Count, room, next);
    if (parts.Empty()) break;
    lines[count++] = command + parts + checkWords;
    from = next;
  }
  if (node <= 0)
    lines[count++] =
        "  (NODE: this node's number; line 1 of the relay configuration "
        "holds none)";
  return count;
}
