// The answer file Send.HDR against a file whose rejoin header has the same name: SEND.ZIP goes
// whole with -s and staged with -p, and arrives byte for byte. The staged set-up deletes its
// answer file once the split is done, so the last step's rejoin header SEND.HDR has its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

TEST(AnswerFile, SendZipGoesWholeAndStaged) {
  for (const char* mode : {"-s", "-p"}) {
    SCOPED_TRACE(mode);
    testsupport::Network net;
    net.AddNode(1);
    net.AddNode(7);
    const std::string bytes = RandomBytes(40000, 11);
    WriteFile(net.NodeDir(1) + "/SEND.ZIP", bytes);

    const RunResult sent =
        net.Parlowen(1, {mode, "7", "SEND.ZIP"}, testsupport::Faketime("2026-06-01"));
    ASSERT_EQ(sent.status, std::string(mode) == "-s" ? 0 : 1) << sent.err << sent.out;
    const bool staged = std::string(mode) == "-p";
    const std::vector<std::string> left =
        staged ? std::vector<std::string>{"MAIL",     "NSV",      "Recvzip.CFG", "SEND.000",
                                          "SEND.001", "SEND.STG", "SEND.ZIP"}
               : std::vector<std::string>{"MAIL", "NSV", "Recvzip.CFG", "SEND.ZIP"};
    EXPECT_EQ(ListDir(net.NodeDir(1)), left) << "Send.HDR or another file left beside SEND.ZIP";
    if (staged) {
      // Parts 0 and 1 on the next two days, the rejoin header on the third.
      for (const char* day : {"2026-06-02", "2026-06-03", "2026-06-04"}) {
        const RunResult step = net.Parlowen(1, {"-r"}, testsupport::Faketime(day));
        ASSERT_EQ(step.status, 0) << day << ": " << step.err;
        EXPECT_EQ(step.err.find("in the way"), std::string::npos) << day << ": " << step.err;
      }
      EXPECT_TRUE(ListDir(net.NsvDir(1)).empty()) << "the transfer did not end";
    }
    EXPECT_EQ(ListDir(net.NodeDir(1)),
              (std::vector<std::string>{"MAIL", "NSV", "Recvzip.CFG", "SEND.ZIP"}));
    ASSERT_EQ(net.Deliver().status, 0);
    const RunResult joined = net.Parlowen(7, {"-r"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    ASSERT_EQ(ListDir(net.NsvDir(7)), std::vector<std::string>{"SEND.ZIP"}) << joined.err;
    EXPECT_TRUE(ReadFile(net.NsvDir(7) + "/SEND.ZIP") == bytes) << "the joined file differs";
  }
}

}  // namespace
