// parlowen-check end to end: the built program run at nodes of the simulated network and of a
// binkp network (files only, no daemon), against each mistake an operator makes in setting a
// node up. Each mistake must give its own problem line, naming what is wrong and the fix, and
// exit status 1; a node set up right gives exit status 0; nothing below the network changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/binkp_network.h"
#include "support/check_node.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

constexpr int kNode = kCheckNode;
constexpr int kOther = kCheckOther;

std::vector<std::string> Lines(const std::string& text) {
  return OutputLines(text);
}

int ProblemLines(const std::string& out) {
  int count = 0;
  for (const std::string& line : Lines(out)) count += line.rfind("problem: ", 0) == 0 ? 1 : 0;
  return count;
}

using Node = CheckNode;

struct Mistake {
  const char* name;
  std::function<void(Node&)> make;
  // The fragments of the problem line, in order: the subject, what was found, the fix.
  std::function<std::vector<std::string>(const Node&)> line;
};

const std::vector<Mistake>& Mistakes() {
  static const std::vector<Mistake> mistakes = {
      {"COMSPEC unset", [](Node& n) { UnsetVar(n.options.env, "COMSPEC"); },
       [](const Node&) -> std::vector<std::string> {
         return {"problem: COMSPEC: not set: every run stops with \"Fatal File Not Found Error!\"",
                 "; fix: set COMSPEC to the host path of doscmd"};
       }},
      {"COMSPEC missing",
       [](Node& n) { SetVar(n.options.env, "COMSPEC", n.Dir() + "/bin/doscmd"); },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: COMSPEC: " + n.Dir() + "/bin/doscmd does not exist",
                 "; fix: set COMSPEC to the host path of doscmd"};
       }},
      {"COMSPEC a DOS path on no drive",
       [](Node& n) { SetVar(n.options.env, "COMSPEC", "E:\\DOSCMD"); },
       [](const Node&) -> std::vector<std::string> {
         return {"problem: COMSPEC: E:\\DOSCMD (a DOS path) is on drive E:, which is not mapped",
                 "; fix: map it: add E=/host/directory to PARLOWEN_DRIVES"};
       }},
      {"COMSPEC a shell", [](Node& n) { SetVar(n.options.env, "COMSPEC", "/bin/sh"); },
       [](const Node&) -> std::vector<std::string> {
         return {
             "problem: COMSPEC: /bin/sh is not a DOS command interpreter: it will not run "
             "\"/c Recvzip ...\"",
             "; fix: set COMSPEC to the host path of doscmd"};
       }},
      {"no Recvzip.CFG", [](Node& n) { n.RunIn("WORK"); },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: RECVZIP: not set, and the current directory " + n.DosDir() +
                     "\\WORK holds no Recvzip.CFG",
                 "; fix: run in the node's directory, or set RECVZIP to the DOS path"};
       }},
      {"RECVZIP names a missing file",
       [](Node& n) { SetVar(n.options.env, "RECVZIP", n.DosDir() + "\\MISSING.CFG"); },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: RECVZIP: " + n.DosDir() + "\\MISSING.CFG: no such file",
                 "; fix: run in the node's directory, or set RECVZIP"};
       }},
      {"a host path in RECVZIP",
       [](Node& n) {
         SetVar(n.options.env, "PARLOWEN_DRIVES", "D=" + n.net.Root());
         SetVar(n.options.env, "RECVZIP", n.Config());
       },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: RECVZIP: " + n.Config() +
                     " is a host path where a DOS path is expected: it is read as D:\\",
                 "; fix: give its DOS path: RECVZIP=D:\\n1\\Recvzip.CFG"};
       }},
      {"LF line ends",
       [](Node& n) {
         std::string text = ReadFile(n.Config()), lf;
         for (char c : text) {
           if (c != '\r') lf += c;
         }
         WriteFile(n.Config(), lf);
       },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: " + n.DosConfig() + ": line 1 ends in LF alone",
                 "; fix: end every line in CR LF"};
       }},
      {"no drive map for D:",
       [](Node& n) {
         WriteFile(n.Config(),
                   CrLf({"1", "RELAYNET", "D:\\NET\\", "D:\\N1\\NSV\\", "D:\\N1\\MAIL\\"}));
       },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: NSV directory D:\\N1\\NSV\\ (line 4 of block 0 of " + n.DosConfig() +
                     "): D:\\N1\\NSV\\ is on drive D:, which is not mapped",
                 "; fix: map it: add D=/host/directory to PARLOWEN_DRIVES"};
       }},
      {"-r in the wrong directory for a staged transfer",
       [](Node& n) {
         n.StageMap();
         n.RunIn("WORK");
         SetVar(n.options.env, "RECVZIP", n.DosConfig());
       },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: " + n.DosNsv() +
                     "MAP.HDR: a staged header of MAP.GIF with no record MAP.STG in the current "
                     "directory " +
                     n.DosDir() + "\\WORK",
                 "; fix: run -r in " + n.DosDir() + ", where MAP.GIF was staged"};
       }},
      {"hook settings without INBOUND",
       [](Node& n) {
         n.words = {"--hook", n.WriteHookSettings(n.Dir() + "/IN", {"INBOUND"})};
       },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: hook settings " + n.Dir() +
                     "/hook.conf: no INBOUND: the hook stops before it runs -r",
                 "; fix: add INBOUND="};
       }},
      {"binkd's inbound not the hook's",
       [](Node& n) {
         MakeDirs(n.Dir() + "/OTHER");
         const std::string settings = n.WriteHookSettings(n.Dir() + "/OTHER");
         n.words = {"--binkd", n.WriteBinkdConfig(n.Dir() + "/IN", settings), "--hook", settings};
       },
       [](const Node& n) -> std::vector<std::string> {
         return {"problem: " + n.Dir() + "/binkd.cfg, line 2: binkd's inbound " + n.Dir() +
                     "/IN is not the hook's INBOUND " + n.Dir() + "/OTHER",
                 "; fix: make them the same directory"};
       }},
  };
  return mistakes;
}

TEST(Check, EachMistakeGivesItsLineAndExitStatus1) {
  for (const Mistake& mistake : Mistakes()) {
    SCOPED_TRACE(mistake.name);
    Node node;
    mistake.make(node);
    const RunResult result = node.Check();
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(LineWith(result.out, mistake.line(node)), "") << result.out << result.err;
    // -q keeps that line and drops the ok lines.
    node.words.insert(node.words.begin(), "-q");
    const RunResult quiet = node.Check();
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(LineWith(quiet.out, mistake.line(node)), "") << quiet.out;
    EXPECT_EQ(LineWith(quiet.out, {"ok: "}), "") << quiet.out;
  }
}

TEST(Check, ANodeSetUpRightPassesAndNothingChanges) {
  Node node;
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

// A staged transfer whose steps the relay tool refuses (its record keeps since when and why) is
// a problem, with the way out; the same record without the failure line passes.
TEST(Check, AStagedTransferTheRelayRefusesIsNamed) {
  Node node;
  node.StageMap();
  const std::string record = node.Dir() + "/MAP.STG";
  const std::string clean = ReadFile(record);
  WriteFile(record, clean + "Failing since 2026-03-02: node 9 is not on the network\r\n");
  const RunResult failing = node.Check();
  EXPECT_EQ(failing.status, 1) << failing.out;
  EXPECT_NE(LineWith(failing.out, {"problem: MAP.STG (staged transfer of MAP.GIF",
                                   "the relay tool refuses its steps: Failing since 2026-03-02: "
                                   "node 9 is not on the network",
                                   "; fix: see that node ", "parlowen-cancel MAP.GIF"}),
            "")
      << failing.out;
  WriteFile(record, clean);
  EXPECT_EQ(LineWith(node.Check().out, {"problem: MAP.STG"}), "");
}

// A set-up stopped before its staged header was in place, parts and a rejoin header a stopped
// send left beside its file: nothing uses or removes them, so the check names them; a staged
// transfer's own parts (its record beside them) are no problem.
TEST(Check, WhatAStoppedSendLeftIsNamed) {
  Node node;
  node.StageMap();
  WriteFile(node.Dir() + "/OLD.000", std::string(30720, 'o'));
  WriteFile(node.Dir() + "/OLD.001", "o");
  WriteFile(node.Dir() + "/NSV/NEW.$$$",
            CrLf({"30k Part Transfer", "NEW.ZIP", "40000", "0", "7", "12", "25"}));
  // A rejoin header of its own name, left by a stopped send; a file of another kind is not one.
  WriteFile(node.Dir() + "/REPORT.HDR", CrLf({"REPORT.ZIP", "40000"}));
  WriteFile(node.Dir() + "/NOTES.HDR", CrLf({"OTHER.TXT", "5"}));
  const RunResult result = node.Check();
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(ProblemLines(result.out), 3) << result.out;
  EXPECT_NE(LineWith(result.out, {"problem: REPORT.HDR: the rejoin header of REPORT.ZIP that a "
                                  "send or a last step left when it was stopped",
                                  "; fix: delete it"}),
            "")
      << result.out;
  EXPECT_NE(LineWith(result.out, {"problem: " + node.DosNsv() +
                                      "NEW.$$$: the staged header of a "
                                      "set-up of NEW.ZIP that was stopped",
                                  "; fix: stage NEW.ZIP again with -p"}),
            "")
      << result.out;
  EXPECT_NE(LineWith(result.out, {"problem: OLD.000: a part file with no staged transfer of OLD",
                                  "; fix: delete OLD.0??"}),
            "")
      << result.out;
  EXPECT_EQ(LineWith(result.out, {"problem: MAP.0"}), "") << result.out;
}

TEST(Check, ABinkpNodeAStaleBusyFlagAndACopyLeftInTheSpool) {
  BinkpNetwork net;
  net.AddNode(kNode);
  net.AddNode(kOther);
  net.WriteFiles();
  RunOptions options = net.OptionsFor(kNode);
  SetVar(options.env, "RECVZIP", Upper(DosPath(net.NodeDir(kNode))) + "\\RECVZIP.CFG");
  const std::vector<std::string> argv = {BinDir() + "/parlowen-check", "--binkd",
                                         net.NodeDir(kNode) + "/binkd.cfg"};
  const RunResult good = testsupport::Run(argv, options);
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_NE(LineWith(good.out, {"ok: ", "BINKP.CFG: 1 node line(s): 7 (1:1/7)"}), "") << good.out;
  EXPECT_NE(LineWith(good.out, {"ok: outbound ", ": there", "writable"}), "") << good.out;

  const std::string flag = net.Outbound(kNode) + "/00010007.bsy";
  WriteFile(flag, "");
  const RunResult fresh = testsupport::Run(argv, options);
  EXPECT_EQ(fresh.status, 0) << fresh.out;
  EXPECT_NE(LineWith(fresh.out, {"ok: " + flag + ": a busy flag of a session running now"}), "");

  std::filesystem::last_write_time(
      flag, std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
  const RunResult stale = testsupport::Run(argv, options);
  EXPECT_EQ(stale.status, 1) << stale.out;
  EXPECT_NE(LineWith(stale.out, {"problem: " + flag + ": a busy flag 3 hours old",
                                 "; fix: remove it once no binkd runs"}),
            "")
      << stale.out;
  std::filesystem::remove(flag);

  // A copy in the spool that a flow file lists waits for binkd; one that none lists was left by
  // a stopped recvzip.exe and is named.
  const std::string spool = net.NodeDir(kNode) + "/NET/SPOOL/7";
  MakeDirs(spool);
  WriteFile(spool + "/LISTED.000", "a part");
  WriteFile(spool + "/LEFT.001", "a part");
  WriteFile(net.Outbound(kNode) + "/00010007.flo", "^" + spool + "/LISTED.000\r\n");
  const RunResult strays = testsupport::Run(argv, options);
  EXPECT_EQ(strays.status, 1) << strays.out;
  EXPECT_NE(LineWith(strays.out, {"problem: " + spool +
                                      "/LEFT.001: a copy in the spool that no "
                                      "flow file lists",
                                  "; fix: remove it, unless a recvzip.exe runs now"}),
            "")
      << strays.out;
  EXPECT_EQ(LineWith(strays.out, {"LISTED.000"}), "") << strays.out;
  std::filesystem::remove(spool + "/LEFT.001");
  const RunResult listed = testsupport::Run(argv, options);
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_NE(LineWith(listed.out, {"ok: spool ", ": 1 copy(ies) waiting for binkd"}), "")
      << listed.out;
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
      Lines(version.out),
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
    EXPECT_EQ(Lines(refused.err), (std::vector<std::string>{
                                      first, "Try 'parlowen-check --help' for more information."}));
  }
}

}  // namespace
