// The answer file Send.HDR against a file whose rejoin header has the same name: SEND.ZIP goes
// whole with -s and staged with -p, and arrives byte for byte. The staged set-up deletes its
// answer file once the split is done, so the last step's rejoin header SEND.HDR has its place.
// And what a send killed while it wrote its answer file left.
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

// A send killed while it wrote its answer file leaves Send.HDR with the first bytes of one (none,
// "y" and part of the path, the path and part of the part size), or a whole one: the next send
// writes over it. A file that is no answer file, nor the start of one, is the operator's and is
// refused.
TEST(AnswerFile, OneAStoppedSendLeftIsReplaced) {
  struct Case {
    const char* what;
    std::string bytes;
    bool replaced;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"cut after y", "y", true},
      {"cut in the path", "y\r\nC:\\TMP\\REP", true},
      {"cut in the part size", "y\r\nC:\\TMP\\REPORT.ZIP\r\n3", true},
      {"whole, of another file", "y\r\nC:\\TMP\\OTHER.ZIP\r\n30\r\n", true},
      {"the mail's, cut", "s\r", true},
      {"no path", "y\r\n\r\n30\r\n", false},
      {"the operator's", "notes\r\n", false},
      {"more after the part size", "y\r\nC:\\TMP\\REPORT.ZIP\r\n30\r\nmore", false},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"-s", "-p"}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      testsupport::Network net;
      net.AddNode(1);
      net.AddNode(7);
      WriteFile(net.NodeDir(1) + "/REPORT.ZIP", RandomBytes(40000, 12));
      WriteFile(net.NodeDir(1) + "/Send.HDR", c.bytes);
      const RunResult sent = net.Parlowen(1, {mode, "7", "REPORT.ZIP"});
      if (c.replaced) {
        EXPECT_EQ(sent.status, std::string(mode) == "-s" ? 0 : 1) << sent.err;
        EXPECT_EQ(sent.err.find("in the way"), std::string::npos) << sent.err;
        EXPECT_FALSE(testsupport::Exists(net.NodeDir(1) + "/Send.HDR"));
      } else {
        EXPECT_EQ(sent.status, 1) << sent.err;
        EXPECT_NE(sent.err.find("SEND.HDR of the current directory is in the way of the answer "
                                "file"),
                  std::string::npos)
            << sent.err;
        EXPECT_EQ(ReadFile(net.NodeDir(1) + "/Send.HDR"), c.bytes);
      }
    }
  }
}

}  // namespace
