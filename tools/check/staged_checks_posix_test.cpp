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

// A set-up stopped before its staged header was in place, and parts a stopped send left beside
// its file: nothing uses or removes them, so the check names them; a staged transfer's own parts
// (its record beside them) are no problem.
TEST(Check, WhatAStoppedSendLeftIsNamed) {
  CheckNode node;
  node.StageMap();
  WriteFile(node.Dir() + "/OLD.000", std::string(30720, 'o'));
  WriteFile(node.Dir() + "/OLD.001", "o");
  WriteFile(node.Dir() + "/NSV/NEW.$$$",
            CrLf({"30k Part Transfer", "NEW.ZIP", "40000", "0", "7", "12", "25"}));
  const RunResult result = node.Check();
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(ProblemLines(result.out), 2) << result.out;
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
