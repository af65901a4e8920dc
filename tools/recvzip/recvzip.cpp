// recvzip.exe's command line, its one question, and its messages.
#include "recvzip/recvzip.h"

#include "common/dos_name.h"
#include "common/tool_io.h"
#include "core/numbers.h"
#include "platform/dos.h"
#include "recvzip/binkp/arrivals.h"
#include "recvzip/binkp/binkp_config.h"
#include "recvzip/binkp/binkp_queue.h"
#include "relay/relay_config.h"

namespace {

constexpr const char* kUsageLine = "Recvzip -nNODE FILE, or Recvzip -nNODE -m FILE for mail";
constexpr const char* kUsage =
    "Usage: Recvzip -nNODE FILE          queues a copy of FILE for node NODE\r\n"
    "       Recvzip -nNODE -m FILE       asks \"Send this message?\" and queues FILE as mail\r\n"
    "       Recvzip -i INBOUND           moves what binkd received into the NSV directory\r\n"
    "       Recvzip --help | --version\r\n"
    "The relay tool of Parlowen, run by parlowen through the command interpreter.\r\n"
    "\r\n"
    "The relay configuration is the file that RECVZIP names, else Recvzip.CFG in the\r\n"
    "current directory; WWIV_NET chooses its block of five lines (this node, the network's\r\n"
    "name, the network directory, the NSV directory, the mail directory).\r\n"
    "On the simulated network (relaynet) an item is queued in the network directory for a\r\n"
    "node that its NODES.LST lists. When the network directory holds BINKP.CFG, the item is\r\n"
    "queued in binkd's outbound instead, and binkd sends it at its next session.\r\n"
    "-i leaves mail packets and bundles, .TIC, .REQ and binkd's partial files in INBOUND.\r\n"
    "\r\n"
    "Environment: RECVZIP, WWIV_NET, PARLOWEN_DRIVES (the drive map), PARLOWEN_BSY_WAIT\r\n"
    "(seconds to wait for binkd's busy flag, 10).\r\n"
    "Exit status: 0 when the whole item is queued (-i: nothing failed), 1 otherwise.\r\n"
    "Manual: recvzip.exe(1).\r\n";

struct Request {
  int32_t To = 0;
  bool Mail = false;
  Joined File;
};

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

Joined DosNameOf(const Joined& path) {
  int start = 0;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') start = i + 1;
  }
  return PlainDosName(path.Data() + start, path.Length() - start);
}

// -nNODE, an optional -m and one file, in any order; false with the reason in error.
bool ParseCommandLine(Request& request, Joined& error) {
  int count = DosParamCount();
  bool haveNode = false;
  for (int n = 1; n <= count; ++n) {
    char word[256];
    DosParamStr(n, word, sizeof word);
    Joined text = word;
    if (word[0] == '-' && Upper(word[1]) == 'N' && !haveNode) {
      int16_t code = 0;
      request.To = TextToNumber(Joined(word + 2), code);
      if (code != 0 || word[2] < '0' || word[2] > '9' || request.To < 1 || request.To > 65535) {
        error = "Recvzip: bad switch " + text + ": the node is a number from 1 to 65535";
        return false;
      }
      haveNode = true;
    } else if (word[0] == '-' && Upper(word[1]) == 'M' && word[2] == '\0' && !request.Mail) {
      request.Mail = true;
    } else if (word[0] == '-') {
      error = "Recvzip: bad switch " + text;
      return false;
    } else if (request.File.Empty()) {
      request.File = text;
    } else {
      error = "Recvzip: more than one file: " + request.File + " and " + text;
      return false;
    }
  }
  if (!haveNode || request.File.Empty()) {
    error = Joined("Recvzip: usage: ") + kUsageLine;
    return false;
  }
  return true;
}

// "-i INBOUND": the arrivals form.
bool IsArrivalsForm(Joined& inbound) {
  char word[256];
  DosParamStr(1, word, sizeof word);
  if (DosParamCount() != 2 || word[0] != '-' || Upper(word[1]) != 'I' || word[2] != '\0') {
    return false;
  }
  DosParamStr(2, word, sizeof word);
  inbound = word;
  return true;
}

// The simulated network carries an item only to a node of its registry: one for any other node
// would wait in the queue for ever, so it is refused here, with a line.
bool NodeOnNetwork(const NodeConfig& node, int32_t to) {
  bool listed = false;
  const int result = RegistryListsNode(node.NetworkDir, to, listed);
  const Joined registry = node.NetworkDir + kRegistryName;
  if (result != kDosOk) {
    ConsoleLine("Recvzip: cannot read the network's registry " + registry + DosErrorSuffix(result) +
                ": is " + node.NetworkDir + " a network (relaynet init)?");
    return false;
  }
  if (!listed) {
    ConsoleLine("Recvzip: node " + DecimalText(static_cast<int64_t>(to)) +
                " is not on the network: " + registry +
                " has no line for it (relaynet node adds one); nothing queued");
  }
  return listed;
}

// A transfer's rejoin header: NAME.HDR.
bool IsRejoinHeader(const Joined& name) {
  const int length = name.Length();
  return length > 4 && name[length - 4] == '.' && name[length - 3] == 'H' &&
         name[length - 2] == 'D' && name[length - 1] == 'R';
}

void Question(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  DosStdoutWrite(text, length);
}

}  // namespace

bool ReadNodeConfig(NodeConfig& node, Joined& error) {
  RelayConfig config;
  const RelayConfigResult found = LookUpRelayConfig(RelayConfigFromEnvironment(), config);
  const Joined& path = config.Place.Path;
  if (found.Outcome == RelayConfigOutcome::kMissing ||
      found.Outcome == RelayConfigOutcome::kOpenFailed) {
    const int code =
        found.Outcome == RelayConfigOutcome::kMissing ? kDosFileNotFound : found.DosError;
    error = "Recvzip: no configuration: cannot open " + path + DosErrorSuffix(code);
    return false;
  }
  if (found.Outcome == RelayConfigOutcome::kReadFailed) {
    error = "Recvzip: " + found.Problem;
    return false;
  }
  node.ThisNode = NodeNumberOfLine(config.Block.Lines[0]);
  if (node.ThisNode == 0) {
    error = "Recvzip: " + path + " gives no node number (1 to 65535) for this network";
    return false;
  }
  node.NetworkDir = ClosedDirectory(FirstWord(config.Block.Lines[2]));
  if (node.NetworkDir.Empty()) {
    error = "Recvzip: " + path + " names no network directory for this network";
    return false;
  }
  node.NsvDir = config.NsvDir;
  node.NsvProblem = found.Problem;
  return true;
}

int RecvzipMain() {
  if (AnswerHostOption("recvzip.exe", kUsage)) return 0;
  for (int n = 1; n <= DosParamCount(); ++n) {
    char word[256];
    DosParamStr(n, word, sizeof word);
    if (IsUnknownLongOption(word)) return RefuseUnknownOption("recvzip.exe", word);
  }
  Request request;
  Joined error;
  NodeConfig node;
  Joined inbound;
  if (IsArrivalsForm(inbound)) {
    if (!ReadNodeConfig(node, error)) {
      ConsoleLine(error);
      return 1;
    }
    if (node.NsvDir.Empty()) {
      ConsoleLine("Recvzip: " + node.NsvProblem);
      return 1;
    }
    return TakeInArrivals(node.NsvDir, inbound);
  }
  if (!ParseCommandLine(request, error)) {
    ConsoleLine(error);
    return 1;
  }
  if (!ReadNodeConfig(node, error)) {
    ConsoleLine(error);
    return 1;
  }
  Joined name = DosNameOf(request.File);
  if (name.Empty()) {
    ConsoleLine("Recvzip: " + request.File + " does not end in a plain DOS name (8.3)");
    return 1;
  }
  if (request.Mail) {
    Question("Send this message? (s)end/(a)bort ");
    Joined answer;
    if (!ReadAnswer(answer) || !(answer == "s" || answer == "S")) {
      ConsoleLine(Joined("Recvzip: message not sent."));
      return 1;
    }
  }
  const bool overBinkp = BinkpConfigPresent(node.NetworkDir);
  if (!overBinkp && !NodeOnNetwork(node, request.To)) return 1;
  const ItemKind kind = request.Mail ? ItemKind::kMail : ItemKind::kFile;
  bool queued = overBinkp
                    ? QueueForBinkd(node.NetworkDir, request.To, kind, name, request.File, error)
                    : QueueItem(node, request.To, kind, name, request.File, error);
  if (!queued) {
    ConsoleLine(error);
    return 1;
  }
  if (overBinkp && IsRejoinHeader(name)) {
    // Once a transfer: parlowen sends its header once (the whole send first, a staged
    // transfer's last step), where a line for each of its parts would bury the console.
    ConsoleLine("Recvzip: " + name + " queued; binkd will send it at its next session with node " +
                DecimalText(static_cast<int64_t>(request.To)));
  }
  Joined done = (request.Mail ? "Mail " : "File ") + name + " queued for node " +
                DecimalText(static_cast<int64_t>(request.To)) + ".\r\n";
  DosStdoutWrite(done.Data(), done.Length());
  return 0;
}
