// recvzip.exe over a binkd outbound (no daemon running): what it spools and lists, the packet a
// tosser takes, what it refuses, two runs at once, and binkd's arrivals taken into NSV.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/binkp_network.h"

namespace ts = testsupport;

namespace {

class BinkpQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(1);
    net_.AddNode(7);
    net_.WriteFiles();
  }

  ts::RunResult Recvzip(const std::vector<std::string>& words, const std::string& input = "",
                        const std::vector<std::string>& prefix = {}) {
    ts::RunOptions options = net_.OptionsFor(1);
    options.input = input;
    options.prefix = prefix;
    std::vector<std::string> argv = {ts::BinDir() + "/recvzip.exe"};
    argv.insert(argv.end(), words.begin(), words.end());
    return ts::Run(argv, options);
  }

  std::string Flow() const { return ts::ReadFile(net_.Outbound(1) + "/00010007.flo"); }
  std::string SpoolCopy(const std::string& name) const { return net_.Spool(1) + "/7/" + name; }
  std::string FlowLine(const std::string& name) const {
    return std::string("^") + SpoolCopy(name) + "\r\n";
  }

  ts::BinkpNetwork net_;
};

// The file is the tool's own copy once it returns: the caller deletes its part right away.
TEST_F(BinkpQueue, SpoolsAFileListsItAndHoldsNoFlag) {
  const std::string part = ts::RandomBytes(30720, 3);
  ts::WriteFile(net_.NodeDir(1) + "/report.000", part);
  ts::RunResult sent = Recvzip({"-n7", "report.000"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "File REPORT.000 queued for node 7.\r\n");
  std::remove((net_.NodeDir(1) + "/report.000").c_str());
  EXPECT_TRUE(ts::ReadFile(SpoolCopy("REPORT.000")) == part);
  EXPECT_EQ(Flow(), FlowLine("REPORT.000"));
  EXPECT_EQ(ts::FilesBelow(net_.Outbound(1)), std::vector<std::string>{"00010007.flo"});
  EXPECT_EQ(ts::FilesBelow(net_.Spool(1)), std::vector<std::string>{"7/REPORT.000"});
}

// Queued is not sent: the rejoin header, once a transfer, says so on the console; its parts and
// mail say nothing there, so a send of 100 parts gains one line.
TEST_F(BinkpQueue, OnlyTheHeaderSaysItIsQueuedForBinkd) {
  ts::WriteFile(net_.NodeDir(1) + "/REPORT.HDR", "REPORT.ZIP\r\n40000\r\n");
  ts::WriteFile(net_.NodeDir(1) + "/REPORT.000", "part");
  ts::RunResult header = Recvzip({"-n7", "report.hdr"});
  ASSERT_EQ(header.status, 0) << header.err;
  EXPECT_EQ(header.err,
            "Recvzip: REPORT.HDR queued; binkd will send it at its next session with node 7\r\n");
  ts::RunResult part = Recvzip({"-n7", "REPORT.000"});
  ASSERT_EQ(part.status, 0) << part.err;
  EXPECT_EQ(part.err, "");
}

// A name still waiting in the node's spool goes into the next place of it, SPOOL\7\2 to
// SPOOL\7\9, listed after the one waiting, and only a tenth is refused, everything kept; a spool
// copy that no list names (a run stopped between copy and list) is replaced.
TEST_F(BinkpQueue, WaitingNameTakesTheNextPlaceUnlistedCopyReplaced) {
  std::string lines;
  for (int copy = 1; copy <= 9; ++copy) {
    const std::string bytes = "copy " + std::to_string(copy);
    ts::WriteFile(net_.NodeDir(1) + "/DATA.HDR", bytes);
    const ts::RunResult queued = Recvzip({"-n7", "DATA.HDR"});
    ASSERT_EQ(queued.status, 0) << copy << queued.err;
    const std::string place = copy == 1 ? "DATA.HDR" : std::to_string(copy) + "/DATA.HDR";
    EXPECT_EQ(ts::ReadFile(SpoolCopy(place)), bytes);
    lines += FlowLine(place);
  }
  EXPECT_EQ(Flow(), lines);
  ts::WriteFile(net_.NodeDir(1) + "/DATA.HDR", "tenth");
  ts::RunResult again = Recvzip({"-n7", "DATA.HDR"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("DATA.HDR for node 7 (1:1/7) is still waiting to be sent 9 times over"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(ts::ReadFile(SpoolCopy("DATA.HDR")), "copy 1");
  EXPECT_EQ(Flow(), lines);

  ts::WriteFile(SpoolCopy("LEFT.000"), "half");
  ts::WriteFile(net_.NodeDir(1) + "/LEFT.000", "whole");
  ASSERT_EQ(Recvzip({"-n7", "LEFT.000"}).status, 0);
  EXPECT_EQ(ts::ReadFile(SpoolCopy("LEFT.000")), "whole");
  EXPECT_EQ(Flow(), lines + FlowLine("LEFT.000"));
}

// binkd takes a file offered under the name, size and time of one in its inbound for one it
// already has, and the sender lets it go. Two different parts of one name and size queued in the
// same second (from two nodes here) carry times apart by more than a step; the same bytes queued
// again carry the same time, within the step the clock moved on. Every time is within a day of now.
TEST_F(BinkpQueue, SpoolCopiesOfDifferentBytesCarryDifferentTimes) {
  auto queue = [&](int from, int to, const std::string& bytes) {
    ts::WriteFile(net_.NodeDir(from) + "/R.000", bytes);
    std::vector<std::string> argv = {ts::BinDir() + "/recvzip.exe", "-n" + std::to_string(to),
                                     "R.000"};
    const ts::RunResult run = ts::Run(argv, net_.OptionsFor(from));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string copy = net_.Spool(from) + "/" + std::to_string(to) + "/R.000";
    struct stat info {};
    EXPECT_EQ(stat(copy.c_str(), &info), 0) << copy;
    EXPECT_TRUE(ts::ReadFile(copy) == bytes);
    std::remove(copy.c_str());
    std::remove((net_.Outbound(from) + "/0001000" + std::to_string(to) + ".flo").c_str());
    return static_cast<long long>(info.st_mtime);
  };
  const std::string first = ts::RandomBytes(30720, 3);
  const std::string second = ts::RandomBytes(30720, 4);
  const long long now = static_cast<long long>(time(nullptr));
  const long long a = queue(1, 7, first);
  const long long b = queue(7, 1, second);
  const long long again = queue(7, 1, first);
  EXPECT_GT(std::llabs(a - b), 2) << "two different parts of one name and size";
  EXPECT_LE(std::llabs(again - a), 2) << "the same bytes again";
  for (long long stamp : {a, b, again}) EXPECT_LT(std::llabs(stamp - now), 24 * 60 * 60);
}

TEST_F(BinkpQueue, RefusalsQueueNothing) {
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "data");
  const std::string cfg = net_.NodeDir(1) + "/NET/BINKP.CFG";
  const std::string good = ts::ReadFile(cfg);
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {"no node line", good, {"-n9", "DATA.000"}, "has no node line for node 9"},
      {"bad line",
       good + "inbound /tmp\n",
       {"-n7", "DATA.000"},
       ts::DosPath(cfg) + ", line 5: not an address, outbound or node line: inbound /tmp"},
      {"no outbound", "address 1:1/1\nnode 7 1:1/7\n", {"-n7", "DATA.000"}, "has no outbound line"},
      {"outbound missing",
       "address 1:1/1\noutbound /tmp/nowhere/outb\nnode 7 1:1/7\n",
       {"-n7", "DATA.000"},
       "cannot reach the outbound"},
      {"missing file", good, {"-n7", "NOTHERE.000"}, "cannot read NOTHERE.000"},
      {"mail with a NUL byte", good, {"-n7", "-m", "ZERO.TXT"}, "is no mail text"},
  };
  ts::WriteFile(net_.NodeDir(1) + "/ZERO.TXT", std::string("a\0b", 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ts::WriteFile(cfg, c.config);
    ts::RunResult result = Recvzip(c.words, "s\r\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Recvzip: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(ts::FilesBelow(net_.Outbound(1)), std::vector<std::string>{});
    EXPECT_EQ(ts::FilesBelow(net_.Spool(1)), std::vector<std::string>{});
  }
}

// A busy flag that stays (a session running all along) is waited for a bounded time
// (PARLOWEN_BSY_WAIT, here none; the wait itself: flow_file_test), then the run fails saying so,
// the list untouched and the flag left to its owner.
TEST_F(BinkpQueue, ABusyFlagThatStaysIsRefusedAfterTheWait) {
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", "data");
  ts::WriteFile(net_.Outbound(1) + "/00010007.bsy", "binkd");
  ts::RunOptions options = net_.OptionsFor(1);
  ts::SetVar(options.env, "PARLOWEN_BSY_WAIT", "0");
  ts::RunResult result = ts::Run({ts::BinDir() + "/recvzip.exe", "-n7", "DATA.000"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("node 7 (1:1/7) is busy: the busy flag"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(" stayed for 0 seconds"), std::string::npos) << result.err;
  EXPECT_EQ(ts::FilesBelow(net_.Outbound(1)), std::vector<std::string>{"00010007.bsy"});
  EXPECT_EQ(ts::ReadFile(net_.Outbound(1) + "/00010007.bsy"), "binkd");
  EXPECT_EQ(ts::FilesBelow(net_.Spool(1)), std::vector<std::string>{});
}

// A write that fails while copying or listing leaves no copy, no list and no flag.
TEST_F(BinkpQueue, AFailedWriteLeavesNothingHalfDone) {
  ts::WriteFile(net_.NodeDir(1) + "/DATA.000", ts::RandomBytes(20000, 5));
  // The writes of a run: the spool copy in pieces of 8192 bytes (three), then the list's line.
  for (const char* fault : {"inject=write:error=ENOSPC:when=2", "inject=write:error=ENOSPC:when=4",
                            "inject=rename:error=EIO:when=2"}) {
    SCOPED_TRACE(fault);
    ts::RunResult result =
        Recvzip({"-n7", "DATA.000"}, "", {"strace", "-f", "-o", "/dev/null", "-e", fault});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(ts::FilesBelow(net_.Outbound(1)), std::vector<std::string>{});
    EXPECT_EQ(ts::FilesBelow(net_.Spool(1)), std::vector<std::string>{});
  }
}

// Eight runs at once for one node: each holds the flag in turn and every file is listed once.
TEST_F(BinkpQueue, RunsAtOnceEachQueueTheirFile) {
  std::vector<std::thread> runs;
  std::vector<int> statuses(8, -1);
  for (int i = 0; i < 8; ++i) {
    const std::string name = "PART.00" + std::to_string(i);
    ts::WriteFile(net_.NodeDir(1) + "/" + name, name);
    runs.emplace_back([this, i, name, &statuses] { statuses[i] = Recvzip({"-n7", name}).status; });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(statuses, std::vector<int>(8, 0));
  std::istringstream lines(Flow());
  std::vector<std::string> listed;
  for (std::string line; std::getline(lines, line);) listed.push_back(line);
  std::sort(listed.begin(), listed.end());
  ASSERT_EQ(listed.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const std::string name = "PART.00" + std::to_string(i);
    EXPECT_EQ(listed[i], std::string("^") + SpoolCopy(name) + "\r");
    EXPECT_EQ(ts::ReadFile(SpoolCopy(name)), name);
  }
  EXPECT_EQ(ts::FilesBelow(net_.Outbound(1)), std::vector<std::string>{"00010007.flo"});
}

// Two notices go into one packet; crashmail tosses both into the netmail area as written.
TEST_F(BinkpQueue, NoticesGoIntoAPacketATosserTakes) {
  const std::vector<std::string> first = {"Parlowen Version .1 Mail:->",
                                          "     You Have Recieved in 3 Part(s) the file A.ZIP."};
  const std::vector<std::string> second = {"Parlowen Version .1 Mail:->", "  two blanks"};
  for (const auto& notice : {first, second}) {
    ts::WriteFile(net_.NodeDir(1) + "/Message.KVT", ts::CrLf(notice));
    ts::RunResult mailed = Recvzip({"-n7", "-m", "Message.KVT"}, "s\r\n");
    ASSERT_EQ(mailed.status, 0) << mailed.err;
  }
  EXPECT_EQ(ts::FilesBelow(net_.Outbound(1)), std::vector<std::string>{"00010007.out"});
  // What binkd would carry: the packet arrives in node 7's inbound as a .pkt.
  ts::WriteFile(net_.Inbound(7) + "/5f3a0001.pkt",
                ts::ReadFile(net_.Outbound(1) + "/00010007.out"));
  std::vector<std::vector<std::string>> messages = net_.TossNetmail(7);
  EXPECT_EQ(messages, (std::vector<std::vector<std::string>>{first, second}));
}

// binkd's inbound into the NSV directory: nothing replaced, the same bytes twice kept once, a
// different file of a taken name left waiting until the name is free, packets and binkd's
// partial files and other names left where they are.
TEST_F(BinkpQueue, ArrivalsMoveIntoNsvWithoutReplacingAnything) {
  const std::string in = net_.Inbound(1);
  const std::string nsv = net_.Nsv(1);
  ts::WriteFile(nsv + "/MAP.HDR", "30k Part Transfer\r\n");  // this node's staged header
  ts::WriteFile(nsv + "/REPORT.001", "part one");
  ts::WriteFile(in + "/REPORT.000", "part zero");
  ts::WriteFile(in + "/REPORT.001", "part one");           // sent again after a retried step
  ts::WriteFile(in + "/report.002.1", "part two");         // renamed by binkd: its name was taken
  ts::WriteFile(in + "/MAP.HDR", "MAP.ZIP\r\n70000\r\n");  // a rejoin header of the same name
  ts::WriteFile(in + "/MAP.HDR.1", "MAP.HDR\r\nagain\r\n");
  ts::WriteFile(in + "/0001abcd.pkt", "netmail");
  ts::WriteFile(in + "/5ef0a1b2.dt", "partial");
  ts::WriteFile(in + "/a long name.txt", "other");
  ts::RunResult moved = Recvzip({"-i", in});
  ASSERT_EQ(moved.status, 0) << moved.err;
  // What waits is held in NSV under a name that is no DOS name, out of binkd's inbound, where
  // binkd would skip the next copy offered under that name.
  EXPECT_EQ(ts::FilesBelow(nsv),
            (std::vector<std::string>{"MAP.HDR", "MAP.HDR.HELD", "MAP.HDR.HELD2", "REPORT.000",
                                      "REPORT.001", "REPORT.002"}));
  EXPECT_EQ(ts::ReadFile(nsv + "/MAP.HDR"), "30k Part Transfer\r\n");
  EXPECT_EQ(ts::ReadFile(nsv + "/REPORT.002"), "part two");
  EXPECT_EQ(ts::FilesBelow(in),
            (std::vector<std::string>{"0001abcd.pkt", "5ef0a1b2.dt", "a long name.txt"}));
  EXPECT_NE(moved.err.find("Recvzip: MAP.HDR is held in " + ts::DosPath(nsv) +
                           "\\ as MAP.HDR.HELD: a different MAP.HDR is there (binkd takes the "
                           "next copy)"),
            std::string::npos)
      << moved.err;
  EXPECT_NE(moved.err.find("REPORT.001 arrived again"), std::string::npos) << moved.err;
  // The next copy comes in and is held too.
  ts::WriteFile(in + "/MAP.HDR", "MAP.ZIP\r\nthird\r\n");
  ASSERT_EQ(Recvzip({"-i", in}).status, 0);
  EXPECT_EQ(ts::ReadFile(nsv + "/MAP.HDR.HELD3"), "MAP.ZIP\r\nthird\r\n");
  EXPECT_FALSE(ts::Exists(in + "/MAP.HDR"));

  // The staged transfer ends: the first header held moves in, the others are still held.
  std::remove((nsv + "/MAP.HDR").c_str());
  moved = Recvzip({"-i", ts::DosPath(in)});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(ts::ReadFile(nsv + "/MAP.HDR"), "MAP.ZIP\r\n70000\r\n");
  EXPECT_NE(moved.err.find("Recvzip: MAP.HDR arrived in " + ts::DosPath(nsv) +
                           "\\ (held as MAP.HDR.HELD)"),
            std::string::npos)
      << moved.err;
  EXPECT_EQ(ts::ReadFile(nsv + "/MAP.HDR.HELD2"), "MAP.HDR\r\nagain\r\n");
  EXPECT_TRUE(ts::Exists(nsv + "/MAP.HDR.HELD3"));
}

// Only what is the relay's moves: mail packets and bundles stay for the tosser, .TIC for the
// ticker, .REQ for the file-request processor, binkd's partial files for binkd, in any letter
// case and also under a name binkd gave a second copy.
TEST_F(BinkpQueue, ArrivalsOfOtherProgramsStayInTheInbound) {
  const std::string in = net_.Inbound(1);
  const std::vector<std::string> stay = {
      "0000FFFF.SU0", "0000ffff.mo1", "00000001.TU9",  "0000abcd.weA", "0000ABCD.THz",
      "0000ABCD.FR5", "0000ABCD.SAZ", "0001abcd.pkt",  "FILES.TIC",    "node7.req",
      "5ef0a1b2.dt",  "5ef0a1b2.HR",  "0000FFFF.SU0.1"};
  // Near misses: not a day, no last character, a character that is no digit or letter.
  const std::vector<std::string> move = {"REPORT.000", "MAP.HDR", "BUNDLE.SX0", "NOTDAY.MO",
                                         "A.SU_",      "TIC.ZIP", "REQ"};
  for (const std::string& name : stay) ts::WriteFile(in + "/" + name, name);
  for (const std::string& name : move) ts::WriteFile(in + "/" + name, name);
  ts::RunResult moved = Recvzip({"-i", in});
  ASSERT_EQ(moved.status, 0) << moved.err;
  std::vector<std::string> stayed = stay;
  std::sort(stayed.begin(), stayed.end());
  EXPECT_EQ(ts::FilesBelow(in), stayed);
  std::vector<std::string> arrived = move;
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(ts::FilesBelow(net_.Nsv(1)), arrived);
}

// Names no file on DOS or Windows can have, and links someone put into the inbound, stay there
// with a line each, and the run ends with status 0: the relay's arrivals beside them move in.
TEST_F(BinkpQueue, DeviceNamesAndLinksStayInTheInbound) {
  const std::string in = net_.Inbound(1);
  const std::vector<std::string> devices = {"NUL",      "CON.TXT", "AUX.HDR",  "prn.000",
                                            "COM1.ZIP", "LPT9",    "nul.hdr.1"};
  for (const std::string& name : devices) ts::WriteFile(in + "/" + name, name);
  ts::WriteFile(net_.NodeDir(1) + "/elsewhere", "not an arrival");
  ASSERT_EQ(symlink((net_.NodeDir(1) + "/elsewhere").c_str(), (in + "/LINKED.000").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere", (in + "/DANGLING.HDR").c_str()), 0);
  // Near misses: COM0, COM10 and CONS are no device names.
  const std::vector<std::string> move = {"REPORT.000", "COM0.ZIP", "COM10.ZIP", "CONS.TXT"};
  for (const std::string& name : move) ts::WriteFile(in + "/" + name, name);
  for (int run = 0; run < 2; ++run) {
    ts::RunResult moved = Recvzip({"-i", in});
    ASSERT_EQ(moved.status, 0) << moved.err;
    for (const std::string& name : devices) {
      EXPECT_NE(moved.err.find("Recvzip: " + name + " stays in"), std::string::npos) << name << "\n"
                                                                                     << moved.err;
    }
    for (const char* link : {"DANGLING.HDR", "LINKED.000"}) {
      EXPECT_NE(moved.err.find(std::string("Recvzip: ") + link + " stays in " + ts::DosPath(in) +
                               ": a symbolic link, not a file binkd received"),
                std::string::npos)
          << moved.err;
    }
  }
  std::vector<std::string> stayed = devices;
  stayed.push_back("LINKED.000");  // the link to a file, still a link
  std::sort(stayed.begin(), stayed.end());
  EXPECT_EQ(ts::FilesBelow(in), stayed);
  EXPECT_TRUE(std::filesystem::is_symlink(in + "/LINKED.000"));
  EXPECT_TRUE(std::filesystem::is_symlink(in + "/DANGLING.HDR"));
  std::vector<std::string> arrived = move;
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(ts::FilesBelow(net_.Nsv(1)), arrived);
  EXPECT_EQ(ts::ReadFile(net_.NodeDir(1) + "/elsewhere"), "not an arrival");
}

// The inbound is read once per run, however many arrivals it holds: a run that asked for the
// next name after each arrival would open it once per entry.
TEST_F(BinkpQueue, ArrivalsReadTheInboundOnce) {
  const std::string in = net_.Inbound(1);
  for (int i = 0; i < 200; ++i) {
    ts::WriteFile(in + "/P" + std::to_string(1000 + i) + ".000", "part");
    ts::WriteFile(in + "/M" + std::to_string(1000 + i) + ".SU1", "bundle");
  }
  const std::string trace = net_.NodeDir(1) + "/trace";
  ts::RunResult moved =
      Recvzip({"-i", in}, "", {"strace", "-f", "-o", trace, "-e", "trace=open,openat"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(ts::FilesBelow(in).size(), 200u);
  EXPECT_EQ(ts::FilesBelow(net_.Nsv(1)).size(), 200u);
  std::istringstream lines(ts::ReadFile(trace));
  int opened = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"" + in + "\"") != std::string::npos &&
        line.find("O_DIRECTORY") != std::string::npos) {
      ++opened;
    }
  }
  EXPECT_EQ(opened, 1) << ts::ReadFile(trace);
}

}  // namespace
