// parlowen-resend over binkp, two nodes with real binkd daemons on loopback: a part lost on the
// way is sent again with a part that had arrived, and the receiving node keeps one copy of each
// (recvzip.exe -i drops an arrival of the same bytes as the part already there) and joins the
// file at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/binkp_network.h"
#include "support/test_support.h"

namespace ts = testsupport;

namespace {

TEST(ResendOverBinkp, ALostPartAndASecondCopyOfAnArrivedOneJoinTheFileOnce) {
  ts::BinkpNetwork net;
  net.AddNode(1);
  net.AddNode(7);
  net.Start(1);
  net.Start(7);
  const std::string data = ts::RandomBytes(100000, 21);
  ts::WriteFile(net.NodeDir(1) + "/REPORT.ZIP", data);
  ts::RunResult sent = net.Parlowen(1, {"-s", "7", "REPORT.ZIP"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  // Part .002 is lost on the way: its spool copy goes before the session.
  ASSERT_TRUE(std::filesystem::remove(net.Spool(1) + "/7/REPORT.002"));
  ts::RunResult polled = net.Poll(7, 1);
  ASSERT_EQ(polled.status, 0) << polled.err;
  ASSERT_EQ(ts::FilesBelow(net.Nsv(7)),
            (std::vector<std::string>{"REPORT.000", "REPORT.001", "REPORT.003", "REPORT.HDR"}))
      << ts::ReadFile(net.HookLog(7));

  std::vector<std::string> argv = {ts::BinDir() + "/parlowen-resend", "7", "REPORT.ZIP",
                                   ".001-.002"};
  ts::RunResult resent = ts::Run(argv, net.OptionsFor(1));
  ASSERT_EQ(resent.status, 0) << resent.err;
  polled = net.Poll(7, 1);
  ASSERT_EQ(polled.status, 0) << polled.err;
  EXPECT_EQ(ts::FilesBelow(net.Nsv(7)), std::vector<std::string>{"REPORT.ZIP"})
      << ts::ReadFile(net.HookLog(7));
  EXPECT_TRUE(ts::ReadFile(net.Nsv(7) + "/REPORT.ZIP") == data);
  const std::string log = ts::ReadFile(net.HookLog(7));
  EXPECT_NE(log.find("REPORT.001 arrived again, the same bytes as"), std::string::npos) << log;
  // In the inbound only the notice mail of the send, for the tosser: the resend mails none.
  const std::vector<std::string> inbound = ts::FilesBelow(net.Inbound(7));
  ASSERT_EQ(inbound.size(), 1u);
  EXPECT_TRUE(inbound[0].ends_with(".pkt")) << inbound[0];
  EXPECT_EQ(ts::FilesBelow(net.Spool(1)), std::vector<std::string>{});
  net.StopAll();
}

}  // namespace
