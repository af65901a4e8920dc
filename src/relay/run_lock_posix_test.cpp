// The run lock's housekeeping: a temporary that a run killed while writing one of the hidden
// records left is removed by the next run once it holds the lock, the records beside it kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(RunLock, TheNextRunRemovesTheTemporariesAStoppedRunLeft) {
  testsupport::Network net;
  net.AddNode(1);
  net.AddNode(7);
  const std::string nsv = net.NsvDir(1);
  const std::vector<std::string> temporaries = {".parlowen-joined.new", ".parlowen-sent.new",
                                                ".parlowen-asked.new",  ".parlowen-refused.new",
                                                ".parlowen-unsent.new", ".parlowen-sending.new"};
  const std::string joined = "half of a memory, left by a killed run\r\n";
  // Every mode takes the lock: -r with nothing to do, and a -s.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-r"}, std::vector<std::string>{"-s", "7", "A.ZIP"}}) {
    SCOPED_TRACE(words[0]);
    for (const std::string& name : temporaries) WriteFile(nsv + "/" + name, joined);
    WriteFile(nsv + "/.parlowen-joined", "");  // a record beside them stays as it is
    WriteFile(net.NodeDir(1) + "/A.ZIP", "a file");
    const testsupport::RunResult run = net.Parlowen(1, words);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string& name : temporaries) EXPECT_FALSE(Exists(nsv + "/" + name)) << name;
    EXPECT_TRUE(Exists(nsv + "/.parlowen-joined"));
    EXPECT_EQ(ReadFile(nsv + "/.parlowen-joined"), "");
  }
}

}  // namespace
