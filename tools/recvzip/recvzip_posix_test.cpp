// recvzip.exe at a node of a simulated network: what it queues, and what it refuses.
#include <gtest/gtest.h>

#include <map>

#include "support/network.h"
#include "support/test_support.h"

namespace ts = testsupport;

namespace {

class Recvzip : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(1);
    net_.AddNode(7);
  }

  ts::RunResult RunAt(int node, const std::vector<std::string>& words, const std::string& input,
                      const std::vector<std::string>& prefix = {}) {
    ts::RunOptions options = net_.OptionsFor(node);
    options.input = input;
    options.prefix = prefix;
    std::vector<std::string> argv = {ts::BinDir() + "/recvzip.exe"};
    argv.insert(argv.end(), words.begin(), words.end());
    return ts::Run(argv, options);
  }

  // The queue files in the network directory (items and temporaries alike).
  std::vector<std::string> QueueFiles() const {
    std::vector<std::string> files;
    for (const std::string& name : ts::ListDir(net_.Root())) {
      if (name.size() == 12 && name[8] == '.') files.push_back(name);
    }
    return files;
  }

  static std::string Envelope(const std::string& kind, const std::string& name, int sequence,
                              size_t size) {
    return ts::CrLf({"RELAYNET ITEM", "TO 7", "FROM 1", "KIND " + kind, "NAME " + name,
                     "SEQUENCE " + std::to_string(sequence), "SIZE " + std::to_string(size), ""});
  }

  ts::Network net_;
};

TEST_F(Recvzip, QueuesAFileAndAMailWhole) {
  std::string part = ts::RandomBytes(30720, 1);
  ts::MakeDirs(net_.NodeDir(1) + "/out");
  ts::WriteFile(net_.NodeDir(1) + "/out/report.000", part);
  ts::RunResult sent = RunAt(1, {"-n7", ts::DosPath(net_.NodeDir(1) + "/out/report.000")}, "");
  ASSERT_EQ(sent.status, 0) << sent.err;

  std::string notice = ts::CrLf({"Parlowen Version .1 Mail:->", "text"});
  ts::WriteFile(net_.NodeDir(1) + "/Message.KVT", notice);
  ts::RunResult mailed = RunAt(1, {"-n7", "-m", "Message.KVT"}, ts::CrLf({"s"}));
  ASSERT_EQ(mailed.status, 0) << mailed.err;
  EXPECT_NE(mailed.out.find("Send this message?"), std::string::npos);

  ASSERT_EQ(QueueFiles(), (std::vector<std::string>{"00000001.ITM", "00000002.ITM"}));
  EXPECT_EQ(ts::ReadFile(net_.Root() + "/00000001.ITM"),
            Envelope("FILE", "REPORT.000", 1, part.size()) + part);
  EXPECT_EQ(ts::ReadFile(net_.Root() + "/00000002.ITM"),
            Envelope("MAIL", "MESSAGE.KVT", 2, notice.size()) + notice);
}

// The counter names the next number; a counter that is damaged or names a number in use (a run
// stopped between the two) falls back to listing the queue, so no queued item is ever replaced.
TEST_F(Recvzip, QueueCounterNeverReplacesAnItem) {
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "first");
  ASSERT_EQ(RunAt(1, {"-n7", "DATA.000"}, "").status, 0);
  EXPECT_EQ(ts::ReadFile(net_.Root() + "/NEXT.SEQ"), "2\r\n");
  const std::string first = ts::ReadFile(net_.Root() + "/00000001.ITM");
  for (const std::string& counter : {std::string("1\r\n"), std::string("x\r\n"), std::string()}) {
    SCOPED_TRACE("counter " + counter);
    ts::WriteFile(net_.Root() + "/NEXT.SEQ", counter);
    ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "next");
    ASSERT_EQ(RunAt(1, {"-n7", "DATA.000"}, "").status, 0);
  }
  EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"00000001.ITM", "00000002.ITM", "00000003.ITM",
                                                    "00000004.ITM"}));
  EXPECT_EQ(ts::ReadFile(net_.Root() + "/00000001.ITM"), first);
  EXPECT_EQ(ts::ReadFile(net_.Root() + "/NEXT.SEQ"), "5\r\n");
}

TEST_F(Recvzip, RefusesAndQueuesNothing) {
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "data");
  ts::WriteFile(net_.NodeDir(1) + "/longfilename.txt", "data");
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string input;
  };
  const Case cases[] = {
      {"missing file", {"-n7", "NOTHERE.000"}, ""},
      {"unknown switch", {"-x7", "DATA.000"}, ""},
      {"node not a number", {"-nseven", "DATA.000"}, ""},
      {"node 0", {"-n0", "DATA.000"}, ""},
      {"no node", {"DATA.000"}, ""},
      {"no file", {"-n7"}, ""},
      {"two files", {"-n7", "DATA.000", "DATA.000"}, ""},
      {"wildcard", {"-n7", "DATA.*"}, ""},
      {"not an 8.3 name", {"-n7", "longfilename.txt"}, ""},
      {"mail aborted", {"-n7", "-m", "DATA.000"}, ts::CrLf({"a"})},
      {"mail unanswered", {"-n7", "-m", "DATA.000"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ts::RunResult result = RunAt(1, c.words, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Recvzip: "), std::string::npos) << result.err;
    EXPECT_TRUE(QueueFiles().empty());
  }
}

// The simulated network carries an item only to a node of its registry: for any other node
// nothing is queued and the run fails with a line (parlowen then says the relay tool failed).
TEST_F(Recvzip, RefusesANodeTheNetworkDoesNotKnow) {
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "data");
  for (const char* node : {"-n9", "-n70", "-n65535"}) {
    SCOPED_TRACE(node);
    ts::RunResult result = RunAt(1, {node, "DATA.000"}, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(
        result.err.find("Recvzip: node " + std::string(node + 2) + " is not on the network: "),
        std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(QueueFiles().empty());
  }
  EXPECT_EQ(RunAt(1, {"-n7", "DATA.000"}, "").status, 0);  // node 7 is listed
}

// GNU conventions: the whole help text on standard output; an unknown long option refused with
// the usual line and the hint.
TEST_F(Recvzip, HelpIsWholeAndUnknownOptionsAreRefused) {
  ts::RunResult help = RunAt(1, {"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_GT(help.out.size(), 255u);
  EXPECT_TRUE(help.out.ends_with("Manual: recvzip.exe(1).\r\n")) << help.out;
  EXPECT_NE(help.out.find("PARLOWEN_BSY_WAIT"), std::string::npos) << help.out;
  ts::RunResult bogus = RunAt(1, {"--bogus"}, "");
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.err,
            "recvzip.exe: unknown option '--bogus'\r\nTry 'recvzip.exe --help' for more "
            "information.\r\n");
  EXPECT_EQ(bogus.out, "");
  EXPECT_TRUE(QueueFiles().empty());
}

TEST_F(Recvzip, NeedsItsConfiguration) {
  ts::TempDir elsewhere;
  ts::WriteFile(elsewhere / "DATA.000", "data");
  ts::RunOptions options = net_.OptionsFor(1);
  options.cwd = elsewhere.Path();
  ts::RunResult result = ts::Run({ts::BinDir() + "/recvzip.exe", "-n7", "DATA.000"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no configuration"), std::string::npos) << result.err;
  EXPECT_TRUE(QueueFiles().empty());
}

TEST_F(Recvzip, ReadsTheBlockOfWwivNetFromTheFileRecvzipNames) {
  // Block 0 names a network directory that does not exist; block 1 is node 3 of this network.
  ts::TempDir config;
  ts::WriteFile(config / "RELAY.CFG",
                ts::CrLf({"9", "OTHER", "C:\\NOWHERE\\", "C:\\NOWHERE\\NSV", "C:\\NOWHERE\\MAIL",
                          "3", "RELAYNET", ts::DosPath(net_.Root()) + " comment",
                          ts::DosPath(net_.NsvDir(1)), ts::DosPath(net_.MailDir(1))}));
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "data");
  ts::RunOptions options = net_.OptionsFor(1);
  ts::SetVar(options.env, "RECVZIP", ts::DosPath(config / "RELAY.CFG"));
  ts::SetVar(options.env, "WWIV_NET", "1");
  ts::RunResult result = ts::Run({ts::BinDir() + "/recvzip.exe", "-n7", "DATA.000"}, options);
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(QueueFiles(), std::vector<std::string>{"00000001.ITM"});
  EXPECT_NE(ts::ReadFile(net_.Root() + "/00000001.ITM").find("\r\nFROM 3\r\n"), std::string::npos);
}

TEST_F(Recvzip, AFailedWriteLeavesNoHalfItem) {
  const std::string data = ts::RandomBytes(20000, 4);
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", data);
  // The writes of a run: the queue counter, the envelope, then the data; the renames: the
  // counter (rename), then the item into the queue (renameat2, which never replaces). The third
  // write fails as on a full disk, then each rename fails. A file system without the
  // no-replace rename (EINVAL) still gets the item whole, by a second link.
  struct Case {
    std::string fault, message;
  };
  const Case cases[] = {
      {"inject=write:error=ENOSPC:when=3", "cannot queue"},
      {"inject=renameat2:error=EIO:when=1", "cannot queue"},
      {"inject=renameat2:error=EEXIST:when=1", "another item took its number"},
      {"inject=rename:error=EIO:when=1", "cannot write the queue counter"},
      {"inject=renameat2:error=EINVAL:when=1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ts::RunResult result =
        RunAt(1, {"-n7", "DATA.000"}, "", {"strace", "-f", "-o", "/dev/null", "-e", c.fault});
    if (c.message.empty()) {
      // The three runs that failed after storing the counter left their numbers unused.
      EXPECT_EQ(result.status, 0) << result.err;
      ASSERT_EQ(QueueFiles(), std::vector<std::string>{"00000004.ITM"});
      EXPECT_EQ(ts::ReadFile(net_.Root() + "/00000004.ITM"),
                Envelope("FILE", "DATA.000", 4, data.size()) + data);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
      EXPECT_TRUE(QueueFiles().empty());
    }
  }
}

// Many runs at once, as many senders at a node or several nodes queue: each takes a number of
// its own and queues its item whole, or fails with a line; none says it queued an item that is
// not there. Each round of 16 runs at once caught the fault of a shared counter every time.
TEST_F(Recvzip, ManyRunsAtOnceEachQueueTheirItem) {
  constexpr int kRuns = 16;
  constexpr int kRounds = 5;
  std::map<std::string, std::string> expected;  // item data by name, over every round
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < kRuns; ++i) {
      std::string name =
          std::string("R") + std::to_string(round) + "F" + std::to_string(i) + ".000";
      std::string data = ts::RandomBytes(3000 + 1000 * static_cast<size_t>(i), round * 100 + i);
      ts::WriteFile(net_.NodeDir(1) + "/" + name, data);
      expected[name] = data;
      commands.push_back({ts::BinDir() + "/recvzip.exe", "-n7", name});
    }
    std::vector<ts::RunResult> results = ts::RunAtOnce(commands, net_.OptionsFor(1));
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(results[i].status, 0) << results[i].err;

    // Every item whole under its own number, nothing half-written left.
    std::map<std::string, std::string> queued;
    for (const std::string& file : QueueFiles()) {
      ASSERT_EQ(file.substr(8), ".ITM") << "left in the queue: " << file;
      std::string item = ts::ReadFile(net_.Root() + "/" + file);
      size_t nameAt = item.find("\r\nNAME ") + 7;
      std::string name = item.substr(nameAt, item.find("\r\n", nameAt) - nameAt);
      std::string data = item.substr(item.find("\r\n\r\n") + 4);
      EXPECT_EQ(item, Envelope("FILE", name, std::stoi(file.substr(0, 8)), data.size()) + data);
      EXPECT_TRUE(queued.emplace(name, data).second) << name << " queued twice";
    }
    EXPECT_EQ(queued.size(), expected.size());
    for (const auto& [name, data] : expected) {
      EXPECT_TRUE(queued.count(name) == 1 && queued[name] == data)
          << name << " is not queued whole";
    }
  }
}

}  // namespace
