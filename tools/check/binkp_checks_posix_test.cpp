// parlowen-check end to end at a node of a binkp network (files only, no daemon): BINKP.CFG and
// its outbound, a busy flag of a session running now and a stale one, copies in the spool, an
// arrival held in NSV.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/binkp_network.h"
#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

constexpr int kNode = kCheckNode;
constexpr int kOther = kCheckOther;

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

  // A fresh flag of a recvzip.exe that was stopped outright is named at once; one of a running
  // recvzip.exe is not.
  WriteFile(flag, "2147483644 recvzip.exe\n");
  const RunResult left = testsupport::Run(argv, options);
  EXPECT_EQ(left.status, 1) << left.out;
  EXPECT_NE(LineWith(left.out, {"problem: " + flag +
                                    ": a busy flag of recvzip.exe process "
                                    "2147483644, which has ended",
                                "; fix: remove it"}),
            "")
      << left.out;
  WriteFile(flag, std::to_string(getpid()) + " recvzip.exe\n");
  const RunResult running = testsupport::Run(argv, options);
  EXPECT_EQ(running.status, 0) << running.out;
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

  // An arrival recvzip.exe -i holds in NSV while a different file has its name there is named.
  WriteFile(net.Nsv(kNode) + "/REPORT.000", "another file");
  WriteFile(net.Nsv(kNode) + "/REPORT.000.HELD", "the arrival");
  const RunResult held = testsupport::Run(argv, options);
  EXPECT_EQ(held.status, 1) << held.out;
  EXPECT_NE(LineWith(held.out, {"problem: ",
                                "REPORT.000.HELD: an arrival of REPORT.000 that "
                                "recvzip.exe -i holds",
                                "; fix: move that REPORT.000 away"}),
            "")
      << held.out;
}

}  // namespace
