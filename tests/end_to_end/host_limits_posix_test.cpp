// Receive runs under the host's limits on open files and on file size: a run that cannot do its
// work says so and leaves the arrived files as they were, and a later run without the limit
// joins the file whole. Node 1 sends BIG.ZIP, seven parts, to node 7.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunResult;
using Files = std::map<std::string, std::string>;

// The failed join's line, then the interpreter's part in it: the copy it ran failed.
void ExpectJoinFailedByTheCopy(const RunResult& result) {
  EXPECT_NE(result.err.find("Joining BIG.ZIP failed: its parts and header are kept.\r\nThe "
                            "command interpreter COMSPEC="),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(
      result.err.ends_with("copy's own line above says why; without one, run parlowen-check to see "
                           "whether it can run copy.\r\n"))
      << result.err;
}

class HostLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(1);
    net_.AddNode(7);
    bytes_ = testsupport::RandomBytes(200000, 31);
    testsupport::WriteFile(net_.NodeDir(1) + "/BIG.ZIP", bytes_);
    const RunResult sent = net_.Parlowen(1, {"-s", "7", "BIG.ZIP"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_EQ(net_.Deliver().status, 0);
    arrived_ = NsvFiles();
    ASSERT_EQ(arrived_.size(), 8u);
  }

  Files NsvFiles() const {
    Files files;
    for (const auto& name : ListDir(net_.NsvDir(7))) {
      files[name] = ReadFile(net_.NsvDir(7) + "/" + name);
    }
    return files;
  }

  // parlowen -r at node 7 after the shell's ulimit with the arguments, with no descriptor open
  // but the standard three (what the test runner leaves open would count against the limit).
  RunResult ReceiveUnder(const std::string& limit) const {
    return testsupport::Run(
        {"/bin/sh", "-c",
         "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; ulimit " + limit + " && exec parlowen -r"},
        net_.OptionsFor(7));
  }

  void ExpectJoinedWhole() const {
    const RunResult result = net_.Parlowen(7, {"-r"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(NsvFiles(), (Files{{"BIG.ZIP", bytes_}})) << result.err;
  }

  testsupport::Network net_;
  std::string bytes_;
  Files arrived_;
};

// With too few file descriptors a search cannot read NsvDir: that is an error, reported with
// its number, and never taken for a missing header or missing parts. At every limit the run
// either joins the file whole or leaves every file as it was.
TEST_F(HostLimits, TooFewFileDescriptorsIsAnErrorNotAMissingFile) {
  bool reported = false;
  for (int limit = 4; limit <= 8; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const RunResult result = ReceiveUnder("-n " + std::to_string(limit));
    EXPECT_EQ(result.err.find("NOT FOUND."), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Waiting for parts"), std::string::npos) << result.err;
    const Files now = NsvFiles();
    if (now == Files{{"BIG.ZIP", bytes_}}) {
      EXPECT_EQ(result.status, 0) << result.err << result.out;
      return;
    }
    EXPECT_EQ(now, arrived_) << result.err << result.out;
    if (result.status == 4) {
      EXPECT_TRUE(result.out.starts_with("Runtime error 004 at ")) << result.out;
      reported = true;
    } else {
      EXPECT_EQ(result.status, 1) << result.err << result.out;
      ExpectJoinFailedByTheCopy(result);
    }
  }
  EXPECT_TRUE(reported) << "no limit from 4 to 8 made a search fail";
  ExpectJoinedWhole();
}

// A file-size limit stops the copy: the join fails, the run ends with status 1, and nothing of
// it is left in NsvDir.
TEST_F(HostLimits, AJoinStoppedByAFileSizeLimitLeavesNothingBehind) {
  const RunResult result = ReceiveUnder("-f 100");  // 100 blocks of 512 bytes
  EXPECT_EQ(result.status, 1) << result.err << result.out;
  ExpectJoinFailedByTheCopy(result);
  EXPECT_EQ(NsvFiles(), arrived_);
  ExpectJoinedWhole();
}

}  // namespace
