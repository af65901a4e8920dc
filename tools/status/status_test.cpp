// parlowen-status at nodes in each state a transfer can be in: a join waiting for parts, a
// complete join, a staged transfer with its step due and not due, headers that parlowen -r
// leaves alone, and nothing at all. It never changes a file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

class Status : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(1);
    net_.AddNode(3);
  }

  // parlowen-status at the node, optionally under a prefix (Faketime(...)); the node's files
  // must be as they were.
  RunResult StatusAt(int node, const std::vector<std::string>& prefix = {}) {
    const std::map<std::string, std::string> before = Snapshot(net_.NodeDir(node));
    RunOptions options = net_.OptionsFor(node);
    options.prefix = prefix;
    RunResult run = testsupport::Run({"parlowen-status"}, options);
    EXPECT_EQ(Snapshot(net_.NodeDir(node)), before) << "parlowen-status changed a file";
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
  }

  // A rejoin header in the node's NSV directory and the parts given (number, size).
  void Arrived(int node, const std::string& header, const std::string& file, int size,
               const std::vector<std::pair<int, int>>& parts) {
    WriteFile(net_.NsvDir(node) + "/" + header, CrLf({file, std::to_string(size)}));
    for (const auto& [n, bytes] : parts) {
      char ext[8];
      std::snprintf(ext, sizeof ext, ".%03d", n);
      WriteFile(net_.NsvDir(node) + "/" + header.substr(0, header.find('.')) + ext,
                std::string(static_cast<size_t>(bytes), 'p'));
    }
  }

  Network net_;
};

TEST_F(Status, NothingWaiting) {
  RunResult run = StatusAt(3);
  EXPECT_EQ(run.out, CrLf({"NSV directory " + Upper(DosPath(net_.NsvDir(3))) + "\\", "nothing waiting"}));
}

TEST_F(Status, JoinsWaitingAndComplete) {
  Arrived(3, "REPORT.HDR", "REPORT.ZIP", 100000, {{0, 30720}, {2, 30720}});
  Arrived(3, "NEWS.HDR", "NEWS.TXT", 40000, {{0, 30720}, {1, 9280}});
  Arrived(3, "SHORT.HDR", "SHORT.DAT", 40000, {{0, 30720}, {1, 100}});
  RunResult run = StatusAt(3);
  EXPECT_EQ(run.out,
            CrLf({"NSV directory " + Upper(DosPath(net_.NsvDir(3))) + "\\",
                  "Join NEWS.TXT (NEWS.HDR): 40000 bytes, 2 parts, 2 here, 0 missing: complete, "
                  "the next parlowen -r joins it.",
                  "Join REPORT.ZIP (REPORT.HDR): 100000 bytes, 4 parts, 2 here, 2 missing (the "
                  "first REPORT.001): waiting.",
                  "Join SHORT.DAT (SHORT.HDR): 40000 bytes, 2 parts, 2 here, 0 missing: not "
                  "joined: part SHORT.001 has 100 bytes, not 9280."}))
      << run.err;
}

TEST_F(Status, HeadersThatTheReceiveRunLeavesAlone) {
  Arrived(3, "CON.HDR", "CON", 100, {});
  Arrived(3, "UP.HDR", "..\\UP.TXT", 100, {});
  Arrived(3, "ZERO.HDR", "ZERO.DAT", 0, {});
  // A staged header from the network: no record of it at this node.
  WriteFile(net_.NsvDir(3) + "/MAP.HDR",
            CrLf({"30k Part Transfer", "MAP.GIF", "70000", "0", "1", "12", "20"}));
  RunResult run = StatusAt(3);
  const std::vector<std::string> expected = {
      "Left alone: CON.HDR: ",
      "Left alone: MAP.HDR: staged header: this node did not set it up (no record MAP.STG here).",
      "Left alone: UP.HDR: ",
      "Left alone: ZERO.HDR: ZERO.DAT cannot be joined: a size of 0 bytes is not 1 to 100 parts.",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(run.out.find("\r\n" + line), std::string::npos) << line << "\n" << run.out;
  }
  // The reasons are the receive run's own: parlowen -r says the same of them.
  RunResult receive = net_.Parlowen(3, {"-r"});
  for (const char* header : {"CON.HDR", "UP.HDR"}) {
    const std::string status = run.out.substr(run.out.find(std::string("Left alone: ") + header));
    const std::string reason =
        status.substr(0, status.find('\r'))
            .substr(std::string("Left alone: ").size() + std::string(header).size() + 2);
    EXPECT_NE(receive.err.find(std::string(header) + " left alone: " + reason), std::string::npos)
        << reason << "\n"
        << receive.err;
  }
}

TEST_F(Status, AStagedTransferDueAndNotDue) {
  WriteFile(net_.NodeDir(1) + "/BIG.ZIP", RandomBytes(70000, 4));
  RunResult staged = net_.Parlowen(1, {"-p", "3", "BIG.ZIP"}, Faketime("2026-12-20"));
  ASSERT_EQ(staged.status, 1) << staged.err;  // the end of a successful set-up
  const std::string line =
      "Staged BIG.ZIP to node 3 (BIG.HDR): next part 1 of 3, last step on 12-20";
  EXPECT_NE(StatusAt(1, Faketime("2026-12-20")).out.find(line + ": no step due today.\r\n"),
            std::string::npos);
  EXPECT_NE(StatusAt(1, Faketime("2026-12-21")).out.find(line + ": a step is due today.\r\n"),
            std::string::npos);

  // After the first step, on the 21st: the next part is the second.
  ASSERT_EQ(net_.Parlowen(1, {"-r"}, Faketime("2026-12-21")).status, 0);
  EXPECT_NE(StatusAt(1, Faketime("2026-12-21"))
                .out.find("Staged BIG.ZIP to node 3 (BIG.HDR): next part 2 of 3, last step on "
                          "12-21: no step due today.\r\n"),
            std::string::npos);
}

}  // namespace
