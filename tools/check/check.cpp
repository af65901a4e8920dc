// parlowen-check's command line and the order of its checks: the order a run meets what they
// check. A check that cannot go on without what an earlier one found says so in that earlier
// problem's line and is left out. The checks are by subject: host_checks.h (drive map, COMSPEC,
// programs), relay_checks.h (the relay configuration and its directories), transport_checks.h
// (the transport's set-up, binkp_checks.h), staged_checks.h (staged transfers and stopped
// sends), binkd_checks.h and hook_checks.h (binkd's configuration and the hook's settings).
#include "check/check.h"

#include <string>

#include "check/binkd_checks.h"
#include "check/host_checks.h"
#include "check/relay_checks.h"
#include "check/report.h"
#include "check/staged_checks.h"
#include "check/transport_checks.h"
#include "common/tool_io.h"
#include "core/version.h"
#include "platform/dos.h"

namespace {

constexpr char kProgram[] = "parlowen-check";

constexpr char kHelp[] =
    "Usage: parlowen-check [-q] [--binkd FILE] [--hook SETTINGS]\n"
    "Checks, without changing anything, that a node is set up for parlowen's runs: run it in\n"
    "the directory where parlowen runs (-s, -p and -r alike), with the same environment.\n"
    "\n"
    "It checks, in the order a run needs them: the drive map (PARLOWEN_DRIVES) and the current\n"
    "directory; COMSPEC (set, there, a DOS command interpreter); Recvzip and Split found through\n"
    "it (NAME.COM, .EXE or .BAT, in the current directory, then along PATH); the relay\n"
    "configuration RECVZIP (else Recvzip.CFG here): found, lines ending in CR LF, the block of\n"
    "WWIV_NET there; the NSV and mail directories (on a mapped drive, there, writable, room for\n"
    "a whole file); the network directory and its BINKP.CFG when it holds one (every line, the\n"
    "outbound, the node lines, stale busy flags); each staged transfer's record NAME.STG here\n"
    "against its staged header in NSV; and with the options, binkd's configuration and the\n"
    "hook's settings agreeing.\n"
    "\n"
    "Options:\n"
    "  -q               show the problems only\n"
    "  --binkd FILE     binkd's configuration: its inbound line and the exec line that runs\n"
    "                   parlowen-binkd-hook (whose settings are then checked too)\n"
    "  --hook SETTINGS  the settings file of parlowen-binkd-hook (KEY=VALUE lines)\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "Each check gives one line on standard output: \"ok: SUBJECT: ...\" or\n"
    "\"problem: SUBJECT: what was found; fix: what to do\". COMSPEC is not run, only looked at.\n"
    "\n"
    "Exit status: 0 when a run can work, 1 when not, 2 for a command line it does not take.\n"
    "See parlowen-check(1) and parlowen(1).\n";

struct Options {
  bool Quiet = false;
  std::string Binkd;
  std::string Hook;
};

// Runs the checks in order, with node carrying results forward: the configuration checks supply
// Block, the directory check supplies NsvThere and NsvHost, and the staged and binkd checks rely
// on them. Nothing is returned; CheckMain asks the report for the number of problems.
void CheckNode(const Options& options) {
  // Read this early because CheckStagedHeaders needs the hook's NODE_DIR, although problems with
  // these files are reported last.
  const NodeFiles files = ReadNodeFiles(options.Binkd, options.Hook);
  CheckDriveMap();
  CheckComspec();
  CheckProgram("Recvzip", "RECVZIP.COM, .EXE or .BAT");
  CheckProgram("Split", "SPLIT.COM, .EXE or .BAT");
  Node node;
  // If either check fails, the directories are not looked at, since their paths come from Block.
  if (FindConfigFile(node) && CheckConfigLines(node)) {
    CheckNsvLength(node);
    // This result and host path stay in node because later checks read them, among them the
    // comparison with binkd's inbound. The other two directories share a local host string that
    // nothing reads afterwards.
    node.NsvThere =
        CheckDirectory("NSV directory", node.Block.NsvDir, BlockWhere(4, node), true, node.NsvHost);
    std::string host;
    CheckDirectory("mail directory", node.Block.MailDir, BlockWhere(5, node), true, host);
    if (CheckDirectory("network directory", node.Block.NetworkDir, BlockWhere(3, node), false,
                       host)) {
      CheckTransport(node);
    }
  }
  if (node.NsvThere && NsvDirWorks(node)) {
    CheckRecordsHere(node);
    CheckLeftByStoppedSends(node);
    CheckStrayParts(node);
    // The hook's NODE_DIR tells where a staged header's record may be.
    CheckStagedHeaders(node, HookNodeDir(files));
  }
  // Outside the conditions above, so the binkd and hook files are checked even when the relay
  // configuration or the NSV directory failed.
  CheckBinkdAndHook(files, node);
}

std::string Word(int n) {
  char buffer[kDosPathMax + 1];
  DosParamStr(n, buffer, sizeof buffer);
  return buffer;
}

// Ends the process instead of returning, so TakeOptions needs no way to hand back a refused
// command line.
[[noreturn]] void Refuse(const std::string& line) {
  ConsoleLine(Joined((std::string(kProgram) + ": " + line).c_str()));
  ConsoleLine(Joined("Try 'parlowen-check --help' for more information."));
  DosExit(2);
}

// A failed write ends the tool with status 1, so --help or --version whose text could not be
// written does not pass for success.
void Write(const char* text) {
  if (DosStdoutWrite(text, static_cast<int>(std::char_traits<char>::length(text))) != kDosOk) {
    DosExit(1);
  }
}

// Words are acted on from left to right: "-q --help" prints the help, while "--bad --help" is
// refused before --help is reached. A repeated --binkd or --hook replaces the earlier value.
Options TakeOptions() {
  Options options;
  const int count = DosParamCount();
  for (int n = 1; n <= count; ++n) {
    const std::string word = Word(n);
    if (word == "--help") {
      Write(kHelp);
      DosExit(0);
    } else if (word == "--version") {
      WriteVersionText(kProgram);
      DosExit(0);
    } else if (word == "-q" || word == "--quiet") {
      options.Quiet = true;
    } else if (word == "--binkd" || word == "--hook") {
      // In "-q --binkd" both n and count are 2 at --binkd, so no word is left for its value.
      // Otherwise ++n takes the next word as it stands, even one beginning with '-', and the loop
      // then goes on after it.
      if (n == count) Refuse("option '" + word + "' requires an argument");
      (word == "--binkd" ? options.Binkd : options.Hook) = Word(++n);
    } else if (!word.empty() && word[0] == '-') {
      Refuse("unknown option '" + word + "'");
    } else {
      Refuse("takes no words but options: '" + word + "'");
    }
  }
  return options;
}

}  // namespace

int CheckMain() {
  const Options options = TakeOptions();
  // Set before CheckNode so that it holds for the lines of all the checks.
  if (options.Quiet) ShowProblemsOnly();
  CheckNode(options);
  // This count alone decides the exit status, so -q changes what is shown but not the result.
  const int problems = ProblemCount();
  if (!options.Quiet) {
    Out(problems == 0 ? std::string("parlowen-check: no problems: a run can work")
                      : "parlowen-check: " + std::to_string(problems) +
                            (problems == 1 ? " problem" : " problems") +
                            ": a run cannot work until it is fixed");
  }
  return problems == 0 ? 0 : 1;
}
