// Sends under a command interpreter that differs from DOS where Wine's cmd.exe does
// (tests/support/cmd_like_interpreter.sh): a '<' name that runs on to ">NUL", "Del FILE+" that
// deletes nothing, del's status 0 whatever it did. Every part must still be gone at the sender,
// and every file and notice must reach the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/staged_network.h"

namespace {

using namespace stagedtest;
using testsupport::ListDir;

class OtherInterpreter : public ::testing::Test {
 protected:
  OtherInterpreter() {
    net_.SetInterpreter(testsupport::SourceDir() + "/tests/support/cmd_like_interpreter.sh");
  }
  std::string Part(int n) const { return net_.SenderDir() + "/REPORT" + PartExtension(n); }
  void ExpectRebuilt(const std::string& bytes) {
    RunResult run = net_.DeliverAndRejoin("2026-03-20");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string rebuilt = net_.DestinationNsv() + "/REPORT.ZIP";
    ASSERT_TRUE(Exists(rebuilt)) << run.err;
    EXPECT_TRUE(ReadFile(rebuilt) == bytes) << "the joined file differs from the original";
    EXPECT_EQ(ListDir(net_.DestinationNsv()), std::vector<std::string>{"REPORT.ZIP"});
  }
  StagedNetwork net_;
};

const std::vector<std::string> kSplitTails = {"/c Split <SEND.HDR>NUL", "/c Split <SEND.HDR >NUL"};

TEST_F(OtherInterpreter, StagedTransferLeavesNoPartBehind) {
  const std::string bytes = net_.PutFile("REPORT.ZIP", 70000);
  RunResult setUp = net_.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, "2026-03-10");
  EXPECT_EQ(setUp.status, 1) << setUp.err;
  EXPECT_EQ(net_.Tails(), kSplitTails);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("part " + std::to_string(n));
    ASSERT_TRUE(Exists(Part(n)));
    RunResult step = net_.Receive(AddDays("2026-03-10", n + 1));
    EXPECT_EQ(step.status, 0) << step.err;
    const std::string part = net_.SenderDosDir() + "REPORT" + PartExtension(n);
    // The tails are the program's own; the part goes although del kept it.
    EXPECT_EQ(net_.Tails(), (std::vector<std::string>{"/c Recvzip -n2 " + part + ">NUL",
                                                      "/c Del " + part + "+>NUL"}));
    EXPECT_NE(step.err.find("File Not Found"), std::string::npos) << step.err;
    EXPECT_FALSE(Exists(Part(n)));
    EXPECT_EQ(net_.StagedHeader("REPORT"),
              StagedHeaderBytes("REPORT.ZIP", 70000, n + 1, "2", 3, 11 + n));
  }
  RunResult last = net_.Receive("2026-03-14");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.err.find("could not be deleted"), std::string::npos) << last.err;
  EXPECT_TRUE(ListDir(net_.SenderNsv()).empty());
  EXPECT_FALSE(Exists(net_.SenderDir() + "/REPORT.HDR"));
  ExpectRebuilt(bytes);
}

TEST_F(OtherInterpreter, StagedHeaderThatDelKeepsIsNamedAndTheStepRepeated) {
  net_.PutFile("REPORT.ZIP", 100);
  RunResult setUp = net_.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, "2026-03-10");
  ASSERT_EQ(setUp.status, 1) << setUp.err;
  ASSERT_EQ(net_.Receive("2026-03-11").status, 0);
  // del skips a read-only file and still ends with status 0: only the header's presence tells.
  const std::string header = net_.SenderNsv() + "/REPORT.HDR";
  std::filesystem::permissions(header, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  RunResult last = net_.Receive("2026-03-12");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.err.find("The staged header " + net_.SenderDosNsv() +
                          "REPORT.HDR could not be deleted: the last step will be taken again"),
            std::string::npos)
      << last.err;
  EXPECT_TRUE(Exists(header));
}

TEST_F(OtherInterpreter, WholeSendSplitsAndMailsTheNotice) {
  const std::string bytes = net_.PutFile("REPORT.ZIP", 40000);
  RunResult send = net_.Run(StagedNetwork::kSender, {"-s", "2", "REPORT.ZIP"}, "2026-03-10");
  EXPECT_EQ(send.status, 0) << send.err;
  const std::vector<std::string> tails = net_.Tails();
  ASSERT_GE(tails.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(tails.begin() + 1, tails.begin() + 3), kSplitTails);
  // Once the interpreter is known to want the blank, the notice goes in that form at once.
  EXPECT_EQ(std::count(tails.begin(), tails.end(), "/c Recvzip -n2 -m Message.KVT <Send.HDR >NUL"),
            1);
  EXPECT_EQ(std::count(tails.begin(), tails.end(), "/c Recvzip -n2 -m Message.KVT <Send.HDR>NUL"),
            0);
  EXPECT_FALSE(Exists(Part(0)));
  ExpectRebuilt(bytes);
  EXPECT_EQ(ListDir(net_.Net().MailDir(StagedNetwork::kDestination)).size(), 1u);
}

}  // namespace
