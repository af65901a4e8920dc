// relaynet end to end: nodes made with the network fixture, items queued by recvzip.exe,
// delivered to the nodes' NSV and MAIL directories.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/network.h"
#include "support/test_support.h"

namespace ts = testsupport;

namespace {

ts::RunResult RunRelaynet(const std::vector<std::string>& words, const ts::Environment& env = {}) {
  ts::RunOptions options;
  if (!env.empty()) options.env = env;
  std::vector<std::string> argv = {ts::BinDir() + "/relaynet"};
  argv.insert(argv.end(), words.begin(), words.end());
  return ts::Run(argv, options);
}

// The names in the lines of a run's output that begin with the word ("delivered", "kept").
std::vector<std::string> NamesOf(const ts::RunResult& result, const std::string& word) {
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, sequence, kind, name;
    words >> first >> sequence >> kind >> name;
    if (first == word) names.push_back(name);
  }
  return names;
}

class Relaynet : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(1);
    net_.AddNode(7);
  }

  // Has node 1's recvzip.exe queue a file of that name for the node (as mail with "s").
  void Queue(const std::string& name, const std::string& bytes, int to = 7, bool mail = false) {
    ts::WriteFile(net_.NodeDir(1) + "/" + name, bytes);
    ts::RunOptions options = net_.OptionsFor(1);
    options.input = ts::CrLf({"s"});
    std::vector<std::string> argv = {ts::BinDir() + "/recvzip.exe", "-n" + std::to_string(to)};
    if (mail) argv.push_back("-m");
    argv.push_back(name);
    ts::RunResult result = ts::Run(argv, options);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  ts::Network net_;
};

TEST_F(Relaynet, NodeWritesItsConfigurationAndFolders) {
  std::string root = ts::DosPath(net_.Root());
  for (char& c : root) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ts::ReadFile(net_.NodeDir(7) + "/Recvzip.CFG"),
            ts::CrLf({"7", "RELAYNET", root + "\\", root + "\\N7\\NSV\\", root + "\\N7\\MAIL\\"}));
  EXPECT_EQ(ts::ListDir(net_.NodeDir(7)), (std::vector<std::string>{"MAIL", "NSV", "Recvzip.CFG"}));
}

TEST_F(Relaynet, CarriesFilesAndMailByteForByte) {
  std::string part = ts::RandomBytes(30720, 5);
  std::string notice = ts::CrLf({"Parlowen Version .1 Mail:->"});
  Queue("REPORT.000", part);
  Queue("Message.KVT", notice, 7, true);
  ts::RunResult result = net_.Deliver();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(NamesOf(result, "delivered"), (std::vector<std::string>{"REPORT.000", "MESSAGE.KVT"}));
  EXPECT_EQ(ts::ListDir(net_.NsvDir(7)), std::vector<std::string>{"REPORT.000"});
  EXPECT_EQ(ts::ReadFile(net_.NsvDir(7) + "/REPORT.000"), part);
  EXPECT_NE(result.out.find(net_.MailDir(7) + "/00000001.KVT"), std::string::npos) << result.out;
  EXPECT_EQ(ts::ListDir(net_.MailDir(7)), std::vector<std::string>{"00000001.KVT"});
  EXPECT_EQ(ts::ReadFile(net_.MailDir(7) + "/00000001.KVT"), notice);
  EXPECT_NE(RunRelaynet({"list", net_.Root()}).out.find("0 item(s) queued"), std::string::npos);

  // Every message gets a name of its own, one past the highest numbered mail there, whatever
  // its extension; the operator's other files there are left as they are.
  ts::WriteFile(net_.MailDir(7) + "/00000007.txt", "read");
  ts::WriteFile(net_.MailDir(7) + "/NOTES", "mine");
  Queue("Message.KVT", "second", 7, true);
  Queue("BARE", "third", 7, true);
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(ts::ListDir(net_.MailDir(7)),
            (std::vector<std::string>{"00000001.KVT", "00000007.txt", "00000008.KVT", "00000009",
                                      "NOTES"}));
  EXPECT_EQ(ts::ReadFile(net_.MailDir(7) + "/00000001.KVT"), notice);
  EXPECT_EQ(ts::ReadFile(net_.MailDir(7) + "/00000008.KVT"), "second");
  EXPECT_EQ(ts::ReadFile(net_.MailDir(7) + "/00000009"), "third");
}

// A file whose name is taken at the node, in any letter case and by any kind of entry, is not
// delivered: the item waits in the queue, deliver and list say why, and it arrives at the first
// delivery after the name is free.
TEST_F(Relaynet, NeverReplacesAFileAtTheNode) {
  struct Case {
    const char* what;
    std::string local;  // the entry in node 7's NSV directory
    bool directory;
  };
  const Case cases[] = {
      {"a file of the name", "BIG.HDR", false},
      {"the name in other letters", "big.hdr", false},
      {"a directory of the name", "Big.Hdr", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = net_.NsvDir(7) + "/" + c.local;
    if (c.directory) {
      ts::MakeDirs(local);
    } else {
      ts::WriteFile(local, "the staged transfer's own header");
    }
    Queue("BIG.HDR", "an arrival");
    Queue("BIG.000", "a part");
    ts::RunResult kept = net_.Deliver();
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(NamesOf(kept, "delivered"), std::vector<std::string>{"BIG.000"});
    EXPECT_EQ(NamesOf(kept, "kept"), std::vector<std::string>{"BIG.HDR"});
    const std::string why = c.local + " is already in " + net_.NsvDir(7);
    EXPECT_NE(kept.out.find(why), std::string::npos) << kept.out;
    EXPECT_EQ(ts::ListDir(net_.NsvDir(7)), (std::vector<std::string>{"BIG.000", c.local}));
    if (!c.directory) {
      EXPECT_EQ(ts::ReadFile(local), "the staged transfer's own header");
    }
    std::string listed = RunRelaynet({"list", net_.Root()}).out;
    EXPECT_NE(listed.find("file BIG.HDR from node 1 to node 7, 10 bytes, waiting: " + why),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("1 item(s) queued"), std::string::npos) << listed;

    // Delivered again and again, it waits; once the name is free it arrives.
    EXPECT_EQ(NamesOf(net_.Deliver(), "kept"), std::vector<std::string>{"BIG.HDR"});
    std::filesystem::remove_all(local);
    std::filesystem::remove(net_.NsvDir(7) + "/BIG.000");
    EXPECT_EQ(NamesOf(net_.Deliver(), "delivered"), std::vector<std::string>{"BIG.HDR"});
    EXPECT_EQ(ts::ReadFile(net_.NsvDir(7) + "/BIG.HDR"), "an arrival");
    std::filesystem::remove(net_.NsvDir(7) + "/BIG.HDR");
  }
}

// A file of the name that appears after the check, while the arrival is being renamed into
// place, is not replaced either: the rename itself never replaces. The rename is held back
// (strace delays it) while the test makes the file.
TEST_F(Relaynet, AFileThatAppearsDuringTheDeliveryIsNotReplaced) {
  Queue("BIG.HDR", "an arrival");
  const std::string local = net_.NsvDir(7) + "/BIG.HDR";
  ts::RunOptions options;
  options.prefix = {"strace",    "-f", "-o",
                    "/dev/null", "-e", "inject=renameat2:delay_enter=1500000"};
  bool seen = false;
  std::thread maker([&] {
    // The arrival's temporary file is there once its data is written; the name check comes
    // right after it, well inside the rename's delay.
    for (int i = 0; i < 5000; ++i) {
      bool written = false;
      for (const std::string& name : ts::ListDir(net_.NsvDir(7))) {
        written = written || name.rfind(".relaynet-", 0) == 0;
      }
      if (written) {
        seen = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ofstream(local) << "made meanwhile";
  });
  ts::RunResult result = ts::Run({ts::BinDir() + "/relaynet", "deliver", net_.Root()}, options);
  maker.join();
  ASSERT_TRUE(seen) << "the arrival's temporary file never appeared";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(NamesOf(result, "kept"), std::vector<std::string>{"BIG.HDR"}) << result.out;
  EXPECT_EQ(ts::ReadFile(local), "made meanwhile");
  EXPECT_EQ(ts::ListDir(net_.NsvDir(7)), std::vector<std::string>{"BIG.HDR"});
  EXPECT_NE(RunRelaynet({"list", net_.Root()}).out.find("1 item(s) queued"), std::string::npos);
}

// Deliveries at once each carry an item once: none is lost, none arrives twice.
TEST_F(Relaynet, DeliveriesAtOnceCarryEachItemOnce) {
  constexpr int kItems = 40;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < kItems; ++i)
      Queue(std::string("F") + std::to_string(i) + ".000", std::to_string(i));
    std::vector<std::vector<std::string>> delivers(
        4, {ts::BinDir() + "/relaynet", "deliver", net_.Root()});
    int delivered = 0;
    for (const ts::RunResult& result : ts::RunAtOnce(delivers)) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(NamesOf(result, "kept").empty()) << result.out;
      delivered += static_cast<int>(NamesOf(result, "delivered").size());
    }
    EXPECT_EQ(delivered, kItems);
    std::vector<std::string> arrived = ts::ListDir(net_.NsvDir(7));
    EXPECT_EQ(arrived.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
      std::string name = std::string("F") + std::to_string(i) + ".000";
      EXPECT_EQ(ts::ReadFile(net_.NsvDir(7) + "/" + name), std::to_string(i)) << name;
      std::filesystem::remove(net_.NsvDir(7) + "/" + name);
    }
  }
}

// One deliver at a time: a second waits for the first a bounded time, then gives up with a line
// and delivers nothing. The first is held in the middle of its delivery (strace delays the
// rename that puts the arrival in place) while the second starts.
TEST_F(Relaynet, ADeliverWaitsForAnotherABoundedTime) {
  Queue("A.000", "a");
  const std::string relaynet = ts::BinDir() + "/relaynet";
  ts::RunOptions options;
  const std::vector<ts::RunResult> results = ts::RunAtOnce(
      {{"strace", "-f", "-o", "/dev/null", "-e", "inject=renameat2:delay_enter=3000000", relaynet,
        "deliver", net_.Root()},
       {"/bin/sh", "-c", "sleep 0.5; exec \"$0\" deliver \"$1\" --wait 1", relaynet, net_.Root()}},
      options);
  EXPECT_EQ(results[0].status, 0) << results[0].err;
  EXPECT_EQ(NamesOf(results[0], "delivered"), std::vector<std::string>{"A.000"});
  EXPECT_EQ(results[1].status, 1);
  EXPECT_NE(results[1].err.find("another relaynet deliver has held " + net_.Root() +
                                "/DELIVER.LCK for 1 seconds; nothing delivered"),
            std::string::npos)
      << results[1].err;
  EXPECT_TRUE(results[1].out.empty()) << results[1].out;
  EXPECT_EQ(ts::ReadFile(net_.NsvDir(7) + "/A.000"), "a");
}

TEST_F(Relaynet, DeliversInAnyOrderOrOnlySomeItems) {
  for (std::string name : {"A.HDR", "A.000", "A.001", "A.002", "B.HDR"}) Queue(name, name);
  using Names = std::vector<std::string>;
  EXPECT_EQ(NamesOf(net_.Deliver({"--reverse", "--first", "2"}), "delivered"),
            (Names{"B.HDR", "A.002"}));
  EXPECT_EQ(NamesOf(net_.Deliver({"--only", "*.hdr", "--except", "B*"}), "delivered"),
            Names{"A.HDR"});
  EXPECT_EQ(NamesOf(net_.Deliver({"--only", "A.00[1-9]"}), "delivered"), Names{"A.001"});
  EXPECT_EQ(NamesOf(net_.Deliver(), "delivered"), (Names{"A.000"}));
  EXPECT_TRUE(NamesOf(net_.Deliver(), "delivered").empty());
  EXPECT_EQ(ts::ListDir(net_.NsvDir(7)), (Names{"A.000", "A.001", "A.002", "A.HDR", "B.HDR"}));
  // Queue order goes on after the queue has been emptied.
  Queue("C.000", "c");
  Queue("C.001", "c");
  EXPECT_EQ(NamesOf(net_.Deliver(), "delivered"), (Names{"C.000", "C.001"}));

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--first"}, {"--first", "x"}, {"--only"}, {"--wait", "-1"}, {"--sideways"}}) {
    EXPECT_EQ(net_.Deliver(bad).status, 2) << bad[0];
  }
}

// A node whose NSV directory is full (here: the temporary name of the second item leads to
// /dev/full) gets what fits; what could not be written stays queued, and the exit status says so.
TEST_F(Relaynet, AnItemThatCannotBeWrittenStaysQueuedAndFailsTheRun) {
  Queue("A.000", "first");
  Queue("B.000", "second");
  std::filesystem::create_symlink("/dev/full", net_.NsvDir(7) + "/.relaynet-00000002.tmp");
  ts::RunResult full = net_.Deliver();
  EXPECT_EQ(full.status, 1) << full.out << full.err;
  EXPECT_EQ(NamesOf(full, "delivered"), std::vector<std::string>{"A.000"});
  EXPECT_NE(full.err.find("#2 file B.000 from node 1 to node 7: cannot write "), std::string::npos)
      << full.err;
  EXPECT_NE(full.err.find("; it stays queued"), std::string::npos) << full.err;
  EXPECT_EQ(ts::ListDir(net_.NsvDir(7)), std::vector<std::string>{"A.000"});
  // Once there is room, the next deliver carries it.
  ts::RunResult later = net_.Deliver();
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(NamesOf(later, "delivered"), std::vector<std::string>{"B.000"});
  EXPECT_EQ(ts::ReadFile(net_.NsvDir(7) + "/B.000"), "second");
}

TEST_F(Relaynet, KeepsWhatItCannotDeliver) {
  // An item for a node that has left the registry: recvzip.exe queues only for a listed node.
  const std::string registry = net_.Root() + "/NODES.LST";
  const std::string nodes = ts::ReadFile(registry);
  ts::WriteFile(registry, nodes + "9 " + net_.Root() + "/gone\n");
  Queue("LOST.000", "for nobody", 9);
  ts::WriteFile(registry, nodes);
  Queue("GOOD.000", "for node 7");
  // A malformed item and one still being written are never delivered.
  ts::WriteFile(net_.Root() + "/00000050.ITM",
                ts::CrLf({"RELAYNET ITEM", "TO 7", "FROM 1", "KIND FILE", "NAME BAD.000",
                          "SEQUENCE 50", "SIZE 10", ""}) +
                    "short");
  ts::WriteFile(net_.Root() + "/00000051.TMP", "half");
  ts::RunResult result = net_.Deliver();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(NamesOf(result, "delivered"), std::vector<std::string>{"GOOD.000"});
  EXPECT_NE(result.out.find("kept #1 file LOST.000 from node 1 to node 9: no such node"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("kept malformed 00000050.ITM"), std::string::npos) << result.out;
  EXPECT_EQ(ts::ListDir(net_.NsvDir(7)), std::vector<std::string>{"GOOD.000"});
  std::string listed = RunRelaynet({"list", net_.Root()}).out;
  EXPECT_NE(listed.find("#1 file LOST.000 from node 1 to node 9"), std::string::npos) << listed;
  EXPECT_NE(listed.find("incomplete 00000051.TMP"), std::string::npos) << listed;

  // The node joins the network late: the item waiting for it arrives.
  net_.AddNode(9);
  EXPECT_EQ(NamesOf(net_.Deliver(), "delivered"), std::vector<std::string>{"LOST.000"});
  EXPECT_EQ(ts::ReadFile(net_.NsvDir(9) + "/LOST.000"), "for nobody");
}

TEST_F(Relaynet, RefusesALayoutParlowenCannotUse) {
  // Root() is /tmp/plXXXXXX: C:\TMP\PLXXXXXX\ has 16 characters, NAME\NSV\ adds 5 + NAME.
  ts::RunResult fits = RunRelaynet({"node", net_.Root(), "20", net_.Root() + "/abcdefghi"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  struct Case {
    const char* what;
    std::string number, hostDir;
  };
  const Case cases[] = {
      {"NSV of 31 characters", "21", net_.Root() + "/abcdefghij"},
      {"a blank", "22", net_.Root() + "/a b"},
      {"a character of the command line", "23", net_.Root() + "/a>b"},
      {"node not a number", "x", net_.Root() + "/nx"},
      {"node taken", "7", net_.Root() + "/other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ts::RunResult result = RunRelaynet({"node", net_.Root(), c.number, c.hostDir});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("relaynet: "), std::string::npos);
    EXPECT_FALSE(ts::Exists(c.hostDir));
  }
  EXPECT_EQ(
      ts::ReadFile(net_.Root() + "/NODES.LST"),
      "1 " + net_.NodeDir(1) + "\n7 " + net_.NodeDir(7) + "\n20 " + net_.Root() + "/abcdefghi\n");
}

TEST(RelaynetDrives, WritesDosPathsUnderTheDriveMap) {
  ts::TempDir dir;
  ts::Environment env = ts::BaseEnvironment();
  ts::SetVar(env, "PARLOWEN_DRIVES", "C=/;D=" + dir.Path() + "/bbs");
  ASSERT_EQ(RunRelaynet({"init", dir / "bbs/net"}, env).status, 0);
  ts::RunResult made = RunRelaynet({"node", dir / "bbs/net", "3", dir / "bbs/long-node-name"}, env);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(ts::ReadFile(dir / "bbs/long-node-name/Recvzip.CFG"),
            ts::CrLf({"3", "RELAYNET", "D:\\NET\\", "D:\\LONG-NODE-NAME\\NSV\\",
                      "D:\\LONG-NODE-NAME\\MAIL\\"}));
}

TEST(RelaynetUsage, ShowsUsageAndRefusesUnknownWords) {
  ts::RunResult usage = RunRelaynet({});
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.out.find("relaynet deliver DIR [OPTIONS]"), std::string::npos);
  // What it cannot take: one line saying why, the hint, nothing on standard output.
  ts::TempDir network;
  ASSERT_EQ(RunRelaynet({"init", network.Path()}).status, 0);
  const std::string hint = "\nTry 'relaynet --help' for more information.\n";
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--bogus"}, "relaynet: unknown option '--bogus'"},
      {{"-x", "y"}, "relaynet: unknown option '-x'"},
      {{"fly"}, "relaynet: unknown command 'fly'"},
      {{"init"}, "relaynet: init does not take 0 word(s)"},
      {{"deliver", network.Path(), "--sideways"}, "relaynet: unknown option '--sideways'"},
      {{"deliver", network.Path(), "--first"}, "relaynet: option '--first' needs a value"},
  };
  for (const auto& [words, line] : refused) {
    SCOPED_TRACE(words[0]);
    ts::RunResult run = RunRelaynet(words);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line + hint);
    EXPECT_EQ(run.out, "");
  }
  ts::TempDir notNetwork;
  EXPECT_EQ(RunRelaynet({"deliver", notNetwork.Path()}).status, 1);
  EXPECT_EQ(RunRelaynet({"node", notNetwork.Path(), "1", notNetwork / "n1"}).status, 1);
}

}  // namespace

namespace {

// The command tails that parlowen hands to the interpreter, run at node 1, carried to node 7.
TEST_F(Relaynet, ParlowensCommandTailsWorkThroughTheInterpreter) {
  std::string data = ts::RandomBytes(70000, 6);
  ts::WriteFile(net_.NodeDir(1) + "/report.zip", data);
  std::string path = ts::DosPath(net_.NodeDir(1)) + "\\REPORT.ZIP";
  ts::WriteFile(net_.NodeDir(1) + "/Send.HDR", ts::CrLf({"y", path, "30"}));
  ts::WriteFile(net_.NodeDir(1) + "/Message.KVT", ts::CrLf({"notice"}));
  std::string partDir = ts::DosPath(net_.NodeDir(1)) + "\\";
  const std::string tails[] = {
      "/c Split <SEND.HDR>NUL",
      "/c Recvzip -n7 " + partDir + "REPORT.000>NUL",
      "/c Recvzip -n7 " + partDir + "REPORT.001>NUL",
      "/c Recvzip -n7 " + partDir + "REPORT.002>NUL",
  };
  for (const std::string& tail : tails) {
    ts::RunResult result = ts::Run({ts::BinDir() + "/doscmd", tail}, net_.OptionsFor(1));
    ASSERT_EQ(result.status, 0) << tail << ": " << result.err;
  }
  ts::WriteFile(net_.NodeDir(1) + "/Send.HDR", ts::CrLf({"s"}));
  ts::RunResult mailed =
      ts::Run({ts::BinDir() + "/doscmd", "/c Recvzip -n7 -m Message.KVT <Send.HDR>NUL"},
              net_.OptionsFor(1));
  ASSERT_EQ(mailed.status, 0) << mailed.err;

  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(ts::ListDir(net_.NsvDir(7)),
            (std::vector<std::string>{"REPORT.000", "REPORT.001", "REPORT.002"}));
  EXPECT_EQ(ts::ReadFile(net_.NsvDir(7) + "/REPORT.000") +
                ts::ReadFile(net_.NsvDir(7) + "/REPORT.001") +
                ts::ReadFile(net_.NsvDir(7) + "/REPORT.002"),
            data);
  EXPECT_EQ(ts::ReadFile(net_.MailDir(7) + "/00000001.KVT"), ts::CrLf({"notice"}));

  // The fixture runs programs in the node's directory.
  EXPECT_EQ(ts::Run({"/bin/pwd"}, net_.OptionsFor(7)).out, net_.NodeDir(7) + "\n");
  EXPECT_EQ(net_.Parlowen(7, {}).status, 0);
}

}  // namespace
