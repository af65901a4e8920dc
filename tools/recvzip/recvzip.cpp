// recvzip.exe's command line, its one question, and its messages.
#include "recvzip/recvzip.h"

#include "common/dos_name.h"
#include "common/tool_io.h"
#include "core/numbers.h"
#include "platform/dos.h"
#include "recvzip/binkp/arrivals.h"
#include "recvzip/node_config.h"
#include "recvzip/transport.h"

namespace {

// The short form, for the one-line error of an incomplete command; kUsage is the whole text for
// --help.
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

// Filled in word by word by ParseCommandLine. An empty File means that none has been given yet,
// which is how a second one is noticed.
struct Request {
  int32_t To = 0;
  bool Mail = false;
  Joined File;
};

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Keeps what follows the last backslash, slash or colon, so C:\OUT\REPORT.000 hands REPORT.000 to
// PlainDosName. RecvzipMain takes an empty result as a refusal.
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
    // Each switch is taken once: with haveNode or Mail already set, a second -n or -m falls
    // through to the bad-switch branch.
    if (word[0] == '-' && Upper(word[1]) == 'N' && !haveNode) {
      int16_t code = 0;
      request.To = TextToNumber(Joined(word + 2), code);
      // The first character must itself be a digit, so -n+7 and a bare -n are refused whatever
      // TextToNumber makes of them; the range then refuses -n0 and -n65536.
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
  // Tested only after the loop, because the words may come in any order.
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
  // Exactly two words, with -i first. Any other count, such as -i alone, goes on to
  // ParseCommandLine, which refuses -i as a bad switch.
  if (DosParamCount() != 2 || word[0] != '-' || Upper(word[1]) != 'I' || word[2] != '\0') {
    return false;
  }
  DosParamStr(2, word, sizeof word);
  inbound = word;
  return true;
}

// Writes the text as it stands, without a line end, so the answer can follow on the same line.
void Question(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  DosStdoutWrite(text, length);
}

// "-i INBOUND": what binkd received, into this node's NSV directory.
int TakeInArrivalsOfNode(const Joined& inbound) {
  NodeConfig node;
  Joined error;
  if (!ReadNodeConfig(node, error)) {
    ConsoleLine(error);
    return 1;
  }
  // ReadNodeConfig succeeds without an NSV directory, so this form has to check for it before
  // TakeInArrivals has anywhere to put files.
  if (node.NsvDir.Empty()) {
    ConsoleLine("Recvzip: " + node.NsvProblem);
    return 1;
  }
  return TakeInArrivals(node.NsvDir, inbound);
}

}  // namespace

// Runs from the cheapest refusal to the one lasting step: options, command line, configuration,
// name, question, and only then the queueing. --help is answered before the configuration is read,
// so it works where there is none.
int RecvzipMain() {
  if (AnswerHostOption("recvzip.exe", kUsage)) return 0;
  // Every word is checked before any parsing; otherwise ParseCommandLine would report an unknown
  // long option as a bad switch, with exit status 1 instead of the 2 used for these.
  for (int n = 1; n <= DosParamCount(); ++n) {
    char word[256];
    DosParamStr(n, word, sizeof word);
    if (IsUnknownLongOption(word)) return RefuseUnknownOption("recvzip.exe", word);
  }
  Joined inbound;
  if (IsArrivalsForm(inbound)) return TakeInArrivalsOfNode(inbound);
  Request request;
  Joined error;
  NodeConfig node;
  if (!ParseCommandLine(request, error)) {
    ConsoleLine(error);
    return 1;
  }
  if (!ReadNodeConfig(node, error)) {
    ConsoleLine(error);
    return 1;
  }
  // Judged before the question, so nobody is asked about a message whose name would then be
  // refused.
  Joined name = DosNameOf(request.File);
  if (name.Empty()) {
    ConsoleLine("Recvzip: " + request.File + " does not end in a plain DOS name (8.3)");
    return 1;
  }
  if (request.Mail) {
    Question("Send this message? (s)end/(a)bort ");
    Joined answer;
    // Only s or S sends. Input that ends without an answer counts as a no, so an unattended run
    // with empty input queues no mail.
    if (!ReadAnswer(answer) || !(answer == "s" || answer == "S")) {
      ConsoleLine(Joined("Recvzip: message not sent."));
      return 1;
    }
  }
  const ItemKind kind = request.Mail ? ItemKind::kMail : ItemKind::kFile;
  // Nothing earlier opens the file, so a missing one comes to light only here, for mail after the
  // question has been answered.
  if (!TransportFor(node.NetworkDir).Queue(node, request.To, kind, name, request.File, error)) {
    ConsoleLine(error);
    return 1;
  }
  Joined done = (request.Mail ? "Mail " : "File ") + name + " queued for node " +
                DecimalText(static_cast<int64_t>(request.To)) + ".\r\n";
  DosStdoutWrite(done.Data(), done.Length());
  return 0;
}
