// parlowen-check end to end at a node's staged transfers: -r run where a staged transfer's record
// is not, and what a stopped set-up or send left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

TEST(Check, EachStagedTransferMistakeGivesItsLine) {
  ExpectEachMistakeFound({
      {"-r in the wrong directory for a staged transfer",
       [](CheckNode& n) {
         n.StageMap();
         n.RunIn("WORK");
         SetVar(n.options.env, "RECVZIP", n.DosConfig());
       },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: " + n.DosNsv() +
                     "MAP.HDR: a staged header of MAP.GIF with no record MAP.STG in the current "
                     "directory " +
                     n.DosDir() + "\\WORK",
                 "; fix: run -r in " + n.DosDir() + ", where MAP.GIF was staged"};
       }},
  });
}

// A staged transfer whose steps the relay tool refuses (its record keeps since when and why) is
// a problem, with the way out; the same record without the failure line passes.
TEST(Check, AStagedTransferTheRelayRefusesIsNamed) {
  CheckNode node;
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
  CheckNode node;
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

}  // namespace
