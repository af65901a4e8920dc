// Transfers of one name in flight to one node at once: three nodes sending R.ZIP, and one node
// sending R.ZIP from 20 directories. The network delivers their headers and parts in a shuffled
// order, one item at a time, each as soon as its name is free at the node; the node runs -r
// every few deliveries, and its operator takes each joined R.ZIP away. Every transfer must end
// joined byte for byte, exactly once, and nothing may be left in the NSV directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

constexpr int kDestination = 7;

// The names of the queued items that can be delivered now, one for each item; queued counts
// every item, those that wait for a name too.
std::vector<std::string> Deliverable(const testsupport::Network& net, int& queued) {
  queued = 0;
  const RunResult listed =
      testsupport::Run({testsupport::BinDir() + "/relaynet", "list", net.Root()});
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string sequence, kind, name;
    words >> sequence >> kind >> name;
    if (!sequence.starts_with("#")) continue;
    ++queued;
    if (line.find("waiting:") == std::string::npos) names.push_back(name);
  }
  return names;
}

struct Sender {
  int node;
  std::string dir;  // host directory the send runs in
};

class SameName {
 public:
  explicit SameName(const std::vector<Sender>& senders) : senders_(senders) {
    net_.AddNode(kDestination);
    for (const Sender& sender : senders_) {
      if (!Exists(net_.NodeDir(sender.node))) net_.AddNode(sender.node);
    }
  }

  // Each sender sends its own R.ZIP (its own bytes and size) with -s.
  void SendAll() {
    for (size_t k = 0; k < senders_.size(); ++k) {
      const Sender& sender = senders_[k];
      const std::string dir = net_.NodeDir(sender.node) + sender.dir;
      testsupport::MakeDirs(dir);
      sent_.push_back(RandomBytes(5000 + 13579 * k, static_cast<unsigned>(100 + k)));
      WriteFile(dir + "/R.ZIP", sent_.back());
      testsupport::RunOptions options = net_.OptionsFor(sender.node);
      options.cwd = dir;
      testsupport::SetVar(options.env, "RECVZIP",
                          DosPath(net_.NodeDir(sender.node) + "/Recvzip.CFG"));
      const RunResult run =
          testsupport::Run({"parlowen", "-s", std::to_string(kDestination), "R.ZIP"}, options);
      ASSERT_EQ(run.status, 0) << run.err;
    }
  }

  // Delivers in the shuffled order of the seed, runs -r every third delivery and takes each
  // joined file away, until nothing is queued and a run changes nothing in the NSV directory.
  void DeliverShuffled(unsigned seed) {
    std::mt19937 random(seed);
    const std::string nsv = net_.NsvDir(kDestination);
    int stillRuns = 0;  // runs in a row with nothing to deliver that changed nothing
    for (int step = 0; step < 4000; ++step) {
      int queued = 0;
      const std::vector<std::string> names = Deliverable(net_, queued);
      if (!names.empty()) {
        const std::string& name = names[random() % names.size()];
        std::vector<std::string> options = {"--only", name, "--first", "1"};
        if (random() % 2 == 0) options.push_back("--reverse");
        net_.Deliver(options);
      }
      if (!names.empty() && step % 3 != 0) continue;
      const auto before = testsupport::Snapshot(nsv);
      const RunResult run = net_.Parlowen(kDestination, {"-r"});
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
      ASSERT_EQ(run.err.find("Runtime error"), std::string::npos) << run.err;
      log_ += run.err;
      if (Exists(nsv + "/R.ZIP")) {
        joined_.push_back(ReadFile(nsv + "/R.ZIP"));
        std::filesystem::remove(nsv + "/R.ZIP");
      } else if (names.empty() && testsupport::Snapshot(nsv) == before) {
        if (queued == 0) return;
        if (++stillRuns == 5) break;
        continue;
      }
      stillRuns = 0;
    }
    FAIL() << "stuck; still in NSV: " << ::testing::PrintToString(ListDir(nsv));
  }

  void ExpectEachJoinedOnce() {
    std::vector<std::string> sent = sent_;
    std::vector<std::string> joined = joined_;
    std::sort(sent.begin(), sent.end());
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(joined.size(), sent.size())
        << log_.substr(log_.size() > 6000 ? log_.size() - 6000 : 0);
    EXPECT_TRUE(joined == sent) << "a joined file is not one of those sent, or one came twice";
    EXPECT_EQ(ListDir(net_.NsvDir(kDestination)), std::vector<std::string>{});
  }

 private:
  testsupport::Network net_;
  std::vector<Sender> senders_;
  std::vector<std::string> sent_;
  std::vector<std::string> joined_;
  std::string log_;
};

TEST(SameNameTransfers, FromThreeNodesAtOnceEachJoinsOnce) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SameName network({{1, ""}, {2, ""}, {3, ""}});
    network.SendAll();
    network.DeliverShuffled(seed);
    network.ExpectEachJoinedOnce();
  }
}

TEST(SameNameTransfers, TwentySendsFromTwentyDirectoriesEachJoinOnce) {
  std::vector<Sender> senders;
  for (int k = 0; k < 20; ++k) senders.push_back({1, "/d" + std::to_string(k)});
  SameName network(senders);
  network.SendAll();
  network.DeliverShuffled(20);
  network.ExpectEachJoinedOnce();
}

}  // namespace
