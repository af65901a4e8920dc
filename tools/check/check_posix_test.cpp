// parlowen-check end to end: the built program run at a node of the simulated network set up
// right (exit status 0, nothing changed), and its command line. The mistakes of each subject are
// in the tests beside its checks (host_checks, relay_checks, staged_checks, binkp_checks,
// hook_checks); each must give its own problem line, naming what is wrong and the fix, and exit
// status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

TEST(Check, ANodeSetUpRightPassesAndNothingChanges) {
  CheckNode node;
  node.StageMap();
  const std::string settings = node.WriteHookSettings(node.Dir() + "/IN");
  node.words = {"--binkd", node.WriteBinkdConfig(node.Dir() + "/IN", settings)};
  const auto before = Snapshot(node.net.Root());
  const RunResult result = node.Check();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ProblemLines(result.out), 0) << result.out;
  EXPECT_EQ(Snapshot(node.net.Root()), before);
  for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
           {"ok: COMSPEC: " + BinDir() + "/doscmd"},
           {"ok: Recvzip: found as " + BinDir() + "/recvzip.exe"},
           {"ok: Split: found as " + BinDir() + "/split.exe"},
           {"ok: NSV directory " + node.DosNsv() + ": there", "writable, ", " bytes free"},
           {"ok: MAP.STG (staged transfer of MAP.GIF to node 7): its staged header " +
            node.DosNsv() + "MAP.HDR is there"},
           {"ok: hook settings " + settings + ": INBOUND: " + node.Dir() + "/IN"},
           {"ok: " + node.Dir() + "/binkd.cfg, line 2: inbound " + node.Dir() +
            "/IN, the hook's INBOUND"},
           {"ok: " + node.Dir() + "/binkd.cfg, line 3: exec runs "},
           {"parlowen-check: no problems: a run can work"}}) {
    EXPECT_NE(LineWith(result.out, line), "") << line[0] << "\n" << result.out;
  }
  // -q: nothing at all.
  node.words.insert(node.words.begin(), "-q");
  const RunResult quiet = node.Check();
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
}

TEST(Check, HelpVersionAndUnknownOptions) {
  const RunResult help = testsupport::Run({BinDir() + "/parlowen-check", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: parlowen-check [-q] [--binkd FILE] [--hook SETTINGS]\n", 0), 0u)
      << help.out;
  EXPECT_EQ(help.err, "");

  const RunResult version = testsupport::Run({BinDir() + "/parlowen-check", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(
      OutputLines(version.out),
      (std::vector<std::string>{"parlowen-check 0.1", "Copyright (C) 2026 The Parlowen developers",
                                "License: MIT <https://opensource.org/licenses/MIT>"}));

  for (const auto& [words, first] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--bogus"}, "parlowen-check: unknown option '--bogus'"},
           {{"-q", "--hook"}, "parlowen-check: option '--hook' requires an argument"},
           {{"extra"}, "parlowen-check: takes no words but options: 'extra'"}}) {
    std::vector<std::string> argv = {BinDir() + "/parlowen-check"};
    argv.insert(argv.end(), words.begin(), words.end());
    const RunResult refused = testsupport::Run(argv);
    EXPECT_EQ(refused.status, 2) << first;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(
        OutputLines(refused.err),
        (std::vector<std::string>{first, "Try 'parlowen-check --help' for more information."}));
  }
}

}  // namespace
