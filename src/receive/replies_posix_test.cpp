// Receipts over the simulated network: the destination's -r sends one after a join, the sender's
// -r records it, and everything that is not a right receipt for a transfer sent from here to
// that node is refused and removed, a bounded number a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::Faketime;
using testsupport::ListDir;
using testsupport::Network;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

constexpr int kSender = 1;
constexpr int kDestination = 7;

class Replies : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(kSender);
    net_.AddNode(kDestination);
    net_.AddNode(3);
    WriteFile(net_.NodeDir(kSender) + "/REPORT.ZIP", RandomBytes(70000, 3));
    RunResult sent = net_.Parlowen(kSender, {"-s", "7", "REPORT.ZIP"}, Faketime("2026-05-01"));
    EXPECT_EQ(sent.status, 0) << sent.err;
    const std::string record = ReadFile(Record());
    identity_ = record.substr(0, record.find(' '));
    crc_ =
        testsupport::Hex8(testsupport::PlainCrc32(ReadFile(net_.NodeDir(kSender) + "/REPORT.ZIP")));
  }

  std::string Record() const { return net_.NsvDir(kSender) + "/" + testsupport::kSentRecordName; }
  std::string Status(const std::string& date, int node = kSender) {
    testsupport::RunOptions options = net_.OptionsFor(node);
    options.prefix = Faketime(date);
    RunResult status = testsupport::Run({testsupport::BinDir() + "/parlowen-status"}, options);
    EXPECT_EQ(status.status, 0) << status.err;
    return status.out;
  }
  RunResult Receive(int node, const std::string& date) {
    return net_.Parlowen(node, {"-r"}, Faketime(date));
  }
  std::string ReceiptName(const std::string& identity) const {
    return testsupport::Hex8(testsupport::PlainCrc32(identity)) + ".PWR";
  }
  std::string Receipt(const std::string& identity, const std::string& from,
                      const std::string& crc) const {
    return CrLf({"Parlowen receipt", "TRANSFER " + identity + " FROM " + from, "CRC32 " + crc,
                 "JOINED 20260502"});
  }

  // What the network carries for the node: the names of the queued items.
  std::vector<std::string> QueuedFor(int node) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(net_.Root())) {
      if (entry.path().extension() != ".ITM") continue;
      const std::string item = ReadFile(entry.path().string());
      if (item.find("\r\nTO " + std::to_string(node) + "\r\n") == std::string::npos) continue;
      const size_t at = item.find("\r\nNAME ") + 7;
      names.push_back(item.substr(at, item.find("\r\n", at) - at));
    }
    return names;
  }
  // The network loses the queued item of that name.
  void Lose(const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator(net_.Root())) {
      if (entry.path().extension() == ".ITM" &&
          ReadFile(entry.path().string()).find("\r\nNAME " + name + "\r\n") != std::string::npos) {
        std::filesystem::remove(entry.path());
      }
    }
  }

  Network net_;
  std::string identity_;
  std::string crc_;
};

TEST_F(Replies, TheJoinsReceiptReachesTheSenderAndIsRecorded) {
  const std::string sentLine = "  " +
                               testsupport::Upper(testsupport::DosPath(net_.NodeDir(kSender))) +
                               "\\REPORT.ZIP to node 7 (transfer " + identity_ + ", 3 parts): ";
  EXPECT_NE(Status("2026-05-01").find(sentLine + "no word since 1 May 2026\n"), std::string::npos)
      << Status("2026-05-01");
  ASSERT_EQ(net_.Deliver().status, 0);
  RunResult joined = Receive(kDestination, "2026-05-02");
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_TRUE(Exists(net_.NsvDir(kDestination) + "/REPORT.ZIP"));
  EXPECT_FALSE(Exists(net_.NodeDir(kDestination) + "/" + ReceiptName(identity_)))
      << "the receipt is deleted once the relay tool has it";
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(ListDir(net_.NsvDir(kSender)), std::vector<std::string>{ReceiptName(identity_)});
  EXPECT_EQ(ReadFile(net_.NsvDir(kSender) + "/" + ReceiptName(identity_)),
            Receipt(identity_, "7", crc_));
  EXPECT_NE(Status("2026-05-03")
                .find("replies arrived; the next -r takes them:\n  " + ReceiptName(identity_) +
                      ": a receipt\n"),
            std::string::npos)
      << Status("2026-05-03");

  RunResult taken = Receive(kSender, "2026-05-03");
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_TRUE(ListDir(net_.NsvDir(kSender)).empty());
  const std::string status = Status("2026-05-03");
  EXPECT_NE(status.find(sentLine + "joined at the node on 2 May 2026\n"), std::string::npos)
      << status;
  EXPECT_EQ(status.find("refused"), std::string::npos) << status;
}

// A part lost in transit heals with nothing but the receive runs at both ends, a day apart: the
// destination asks on the day after it first saw the transfer waiting, once that day, the sender
// sends exactly that part again by the whole send's command tail, and the receipt follows the
// join.
TEST_F(Replies, ALostPartIsAskedForAndComesAgain) {
  ASSERT_EQ(net_.Deliver({"--except", "REPORT.001"}).status, 0);
  Lose("REPORT.001");
  ASSERT_EQ(Receive(kDestination, "2026-05-01").status, 0);
  ASSERT_EQ(Receive(kDestination, "2026-05-01").status, 0);
  EXPECT_TRUE(QueuedFor(kSender).empty()) << "no request on the day of arrival";
  const std::string asking = "  REPORT.ZIP from node 1 (transfer " + identity_ + "): ";
  EXPECT_NE(Status("2026-05-01", kDestination).find(asking + "waiting since 1 May 2026"),
            std::string::npos)
      << Status("2026-05-01", kDestination);

  const std::string request = testsupport::Hex8(testsupport::PlainCrc32(identity_)) + ".PWQ";
  ASSERT_EQ(Receive(kDestination, "2026-05-02").status, 0);
  ASSERT_EQ(Receive(kDestination, "2026-05-02").status, 0);
  EXPECT_EQ(QueuedFor(kSender), std::vector<std::string>{request}) << "one request a day";
  EXPECT_NE(Status("2026-05-02", kDestination)
                .find(asking + "asked for .001 on 2 May 2026 (1 of 5 requests"),
            std::string::npos)
      << Status("2026-05-02", kDestination);
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(ReadFile(net_.NsvDir(kSender) + "/" + request),
            CrLf({"Parlowen request", "TRANSFER " + identity_ + " FROM 7", "CRC32 " + crc_,
                  "PARTS .001", "ASKED 20260502"}));

  testsupport::RunOptions options = net_.OptionsFor(kSender);
  const std::string tails = net_.Root() + "/tails.log";
  testsupport::RecordCommands(options.env, tails);
  RunResult served = testsupport::RunParlowen({"-r"}, options, Faketime("2026-05-02"));
  ASSERT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(
      testsupport::RecordedCommands(tails),
      std::vector<std::string>{"/c Recvzip -n7 " +
                               testsupport::Upper(testsupport::DosPath(net_.NodeDir(kSender))) +
                               "\\REPORT.001>NUL"});
  EXPECT_FALSE(Exists(net_.NodeDir(kSender) + "/REPORT.001")) << "the cut part is deleted";
  EXPECT_EQ(QueuedFor(kDestination), std::vector<std::string>{"REPORT.001"});
  ASSERT_EQ(net_.Deliver().status, 0);
  std::filesystem::remove(net_.NsvDir(kDestination) + "/REPORT.001");

  // A run stopped between cutting the part and deleting it left it beside the file: the next
  // request sends it as it lies and deletes it.
  const std::string file = ReadFile(net_.NodeDir(kSender) + "/REPORT.ZIP");
  WriteFile(net_.NodeDir(kSender) + "/REPORT.001", file.substr(30720, 30720));
  ASSERT_EQ(Receive(kDestination, "2026-05-03").status, 0);
  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kSender, "2026-05-03").status, 0);
  EXPECT_FALSE(Exists(net_.NodeDir(kSender) + "/REPORT.001")) << "the part left is deleted";
  EXPECT_EQ(QueuedFor(kDestination), std::vector<std::string>{"REPORT.001"});

  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kDestination, "2026-05-04").status, 0);
  EXPECT_TRUE(ReadFile(net_.NsvDir(kDestination) + "/REPORT.ZIP") ==
              ReadFile(net_.NodeDir(kSender) + "/REPORT.ZIP"));
  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kSender, "2026-05-04").status, 0);
  EXPECT_NE(Status("2026-05-04").find("joined at the node on 4 May 2026"), std::string::npos)
      << Status("2026-05-04");
  EXPECT_TRUE(ListDir(net_.NsvDir(kSender)).empty());
  EXPECT_NE(Status("2026-05-04", kDestination)
                .find(asking + "joined here on 4 May 2026 after 2 requests\n"),
            std::string::npos)
      << Status("2026-05-04", kDestination);
}

// A forged or replayed request can at most have the recorded file's parts sent to the node it
// was sent to, once a day; anything else is refused and sends nothing.
TEST_F(Replies, ARequestIsServedOnlyForItsOwnUnchangedTransferOnceADay) {
  ASSERT_EQ(net_.Deliver({"--except", "REPORT.002"}).status, 0);
  Lose("REPORT.002");
  const std::string name = testsupport::Hex8(testsupport::PlainCrc32(identity_)) + ".PWQ";
  const auto request = [&](const std::string& identity, const std::string& from,
                           const std::string& crc, const std::string& parts) {
    return CrLf({"Parlowen request", "TRANSFER " + identity + " FROM " + from, "CRC32 " + crc,
                 "PARTS " + parts, "ASKED 20260502"});
  };
  const std::string other = "20260501120000-0000BEEF";
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::vector<std::string> queued;  // for node 7 afterwards
    const char* refused;              // nullptr: served
  } cases[] = {
      {"the request", name, request(identity_, "7", crc_, ".002"), {"REPORT.002"}, nullptr},
      {"the same again that day",
       name,
       request(identity_, "7", crc_, ".002"),
       {},
       "served today already"},
      {"a transfer never sent",
       testsupport::Hex8(testsupport::PlainCrc32(other)) + ".PWQ",
       request(other, "7", crc_, ".002"),
       {},
       "no transfer of that identity"},
      {"from another node", name, request(identity_, "3", crc_, ".002"), {}, "was sent to node 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(net_.NsvDir(kSender) + "/" + c.name, c.bytes);
    ASSERT_EQ(Receive(kSender, "2026-05-02").status, 0);
    EXPECT_FALSE(Exists(net_.NsvDir(kSender) + "/" + c.name));
    EXPECT_EQ(QueuedFor(kDestination), c.queued);
    EXPECT_TRUE(QueuedFor(3).empty());
    if (c.refused != nullptr) {
      EXPECT_NE(Status("2026-05-02").find(c.refused), std::string::npos) << Status("2026-05-02");
    }
    ASSERT_EQ(net_.Deliver().status, 0);
    std::filesystem::remove(net_.NsvDir(kDestination) + "/REPORT.002");
  }
  // On a later day: a part beyond the file's, or a file changed since it was sent.
  WriteFile(net_.NsvDir(kSender) + "/" + name, request(identity_, "7", crc_, ".003"));
  ASSERT_EQ(Receive(kSender, "2026-05-03").status, 0);
  EXPECT_NE(Status("2026-05-03").find("asks for part .003 of a file of 3 parts"),
            std::string::npos);
  WriteFile(net_.NodeDir(kSender) + "/REPORT.ZIP", RandomBytes(70000, 4));
  WriteFile(net_.NsvDir(kSender) + "/" + name, request(identity_, "7", crc_, ".001"));
  ASSERT_EQ(Receive(kSender, "2026-05-04").status, 0);
  EXPECT_NE(Status("2026-05-04").find("is gone or has changed since it was sent"),
            std::string::npos);
  EXPECT_TRUE(QueuedFor(kDestination).empty());
}

// The replies add no line to the console of -r, which is that of the receive run alone: a
// receipt, a request and a part sent again that the relay tool refuses leave its console as it is
// with the tool taking them, and go, with the tool's reason, to the log and the status.
TEST_F(Replies, ARefusedReplyAddsNoConsoleLineAndIsReported) {
  const std::string refuse = net_.Root() + "/refuse";
  testsupport::MakeDirs(refuse);
  WriteFile(refuse + "/RECVZIP.EXE", "#!/bin/sh\necho 'Recvzip: node is closed' >&2\nexit 1\n");
  std::filesystem::permissions(refuse + "/RECVZIP.EXE", std::filesystem::perms::owner_all);
  const auto receive = [&](int node, const std::string& date, bool refusing) {
    testsupport::RunOptions options = net_.OptionsFor(node);
    const std::string log = net_.Root() + "/n" + std::to_string(node) + ".log";
    testsupport::SetVar(options.env, "PARLOWEN_LOG", log);
    if (refusing) {
      testsupport::SetVar(options.env, "PATH",
                          refuse + ":" + testsupport::BinDir() + ":/usr/bin:/bin");
    }
    RunResult run = testsupport::RunParlowen({"-r"}, options, Faketime(date));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("closed"), std::string::npos) << run.err;
    return run;
  };
  const auto reported = [&](int node, const std::string& date, const std::string& what) {
    EXPECT_NE(ReadFile(net_.Root() + "/n" + std::to_string(node) + ".log").find(what),
              std::string::npos)
        << what;
    const std::string status = Status(date, node);
    EXPECT_NE(status.find("replies not sent: the last "), std::string::npos) << status;
    EXPECT_NE(status.find(what), std::string::npos) << status;
  };
  const std::string request = testsupport::Hex8(testsupport::PlainCrc32(identity_)) + ".PWQ";
  const std::string closed = ": Recvzip: node is closed";

  // The request, refused, and sent by the next run.
  ASSERT_EQ(net_.Deliver({"--except", "REPORT.001"}).status, 0);
  Lose("REPORT.001");
  receive(kDestination, "2026-05-01", false);
  const RunResult refused = receive(kDestination, "2026-05-02", true);
  EXPECT_TRUE(QueuedFor(kSender).empty());
  reported(kDestination, "2026-05-02",
           "request for parts .001 of REPORT.ZIP (transfer " + identity_ +
               ") not taken by the relay tool for node 1 as " + request + closed);
  const RunResult taken = receive(kDestination, "2026-05-02", false);
  EXPECT_EQ(refused.err, taken.err);
  EXPECT_EQ(QueuedFor(kSender), std::vector<std::string>{request});
  ASSERT_EQ(net_.Deliver().status, 0);

  // The part it asks for, refused at the sender.
  receive(kSender, "2026-05-03", true);
  EXPECT_TRUE(QueuedFor(kDestination).empty());
  reported(kSender, "2026-05-03",
           "REPORT.001 not taken by the relay tool for node 7" + std::string(closed));
  EXPECT_FALSE(Exists(net_.NodeDir(kSender) + "/REPORT.001")) << "the cut part is deleted";

  // The receipt of a join, refused.
  WriteFile(net_.NodeDir(kSender) + "/SMALL.ZIP", RandomBytes(1000, 6));
  ASSERT_EQ(net_.Parlowen(kSender, {"-s", "7", "SMALL.ZIP"}, Faketime("2026-05-04")).status, 0);
  ASSERT_EQ(net_.Deliver().status, 0);
  receive(kDestination, "2026-05-04", true);
  EXPECT_TRUE(Exists(net_.NsvDir(kDestination) + "/SMALL.ZIP"));
  EXPECT_TRUE(QueuedFor(kSender).empty());
  reported(kDestination, "2026-05-04", "receipt of SMALL.ZIP (transfer ");
}

// A header that names another node as its sender (node 3, which never sent it) draws at most
// kMostRequests requests, one a day, however long it waits, and, joined and then delivered again
// and again, one receipt and one for each header a true sender would send again: 1 + 3.
TEST_F(Replies, AForgedSenderDrawsBoundedReplies) {
  const auto forged = [&](const std::string& name, const std::string& bytes,
                          const std::string& identity) {
    WriteFile(
        net_.NsvDir(kDestination) + "/" + name.substr(0, name.find('.')) + ".HDR",
        testsupport::RejoinHeaderBytes(name, bytes) + CrLf({"TRANSFER " + identity + " FROM 3"}));
    WriteFile(net_.NsvDir(kDestination) + "/" + name.substr(0, name.find('.')) + ".000",
              bytes.substr(0, 30720));
  };
  const auto queuedFor3 = [&](const std::string& extension) {
    int count = 0;
    for (const std::string& name : QueuedFor(3)) count += name.ends_with(extension) ? 1 : 0;
    return count;
  };
  forged("WAITS.ZIP", RandomBytes(40000, 11), "20260501100000-0000AAAA");
  const char* const days[] = {"2026-05-01", "2026-05-02", "2026-05-03", "2026-05-04",
                              "2026-05-05", "2026-05-06", "2026-05-07", "2026-05-08"};
  for (int day = 0; day < 8; ++day) {
    SCOPED_TRACE(days[day]);
    ASSERT_EQ(Receive(kDestination, days[day]).status, 0);
    ASSERT_EQ(Receive(kDestination, days[day]).status, 0);
    EXPECT_EQ(queuedFor3(".PWQ"), std::min(day, 5));
  }
  EXPECT_NE(Status("2026-05-08", kDestination).find("gave up then, after 5 requests"),
            std::string::npos)
      << Status("2026-05-08", kDestination);

  const std::string bytes = RandomBytes(20000, 12);
  for (int delivery = 0; delivery < 6; ++delivery) {
    SCOPED_TRACE(delivery);
    forged("JOINS.ZIP", bytes, "20260501100000-0000BBBB");
    ASSERT_EQ(Receive(kDestination, "2026-05-08").status, 0);
    EXPECT_FALSE(Exists(net_.NsvDir(kDestination) + "/JOINS.HDR"));
    EXPECT_EQ(queuedFor3(".PWR"), std::min(delivery + 1, 4));
  }
  EXPECT_EQ(queuedFor3(".PWQ"), 5);
  EXPECT_TRUE(QueuedFor(kSender).empty());
}

// A request that a run stopped before deleting it left in the current directory is written anew
// and sent by the next run; an operator's file under the name stays, and the request with it.
TEST_F(Replies, AReplyAStoppedRunLeftIsSentAnew) {
  ASSERT_EQ(net_.Deliver({"--except", "REPORT.001"}).status, 0);
  Lose("REPORT.001");
  ASSERT_EQ(Receive(kDestination, "2026-05-01").status, 0);
  const std::string name = testsupport::Hex8(testsupport::PlainCrc32(identity_)) + ".PWQ";
  const std::string here = net_.NodeDir(kDestination) + "/" + name;
  const std::string mine = "the operator's notes\r\n";
  WriteFile(here, mine);
  ASSERT_EQ(Receive(kDestination, "2026-05-02").status, 0);
  EXPECT_TRUE(QueuedFor(kSender).empty());
  EXPECT_EQ(ReadFile(here), mine);
  EXPECT_NE(
      Status("2026-05-02", kDestination).find(name + " of the current directory is in the way"),
      std::string::npos);

  WriteFile(here, CrLf({"Parlowen request", "TRANSFER " + identity_ + " FROM 7", "CRC32 " + crc_,
                        "PARTS .001", "ASKED 20260501"}));
  ASSERT_EQ(Receive(kDestination, "2026-05-02").status, 0);
  EXPECT_EQ(QueuedFor(kSender), std::vector<std::string>{name});
  EXPECT_FALSE(Exists(here));
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_NE(ReadFile(net_.NsvDir(kSender) + "/" + name).find("ASKED 20260502\r\n"),
            std::string::npos);
}

// A lost rejoin header goes again after a few days without word, but only to a node that has
// answered before: a node that never did (it may follow the letter and know no replies) never
// gets a file it did not ask for.
TEST_F(Replies, ALostHeaderGoesAgainOnlyToANodeKnownToAnswer) {
  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kDestination, "2026-05-01").status, 0);
  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kSender, "2026-05-01").status, 0);  // node 7's receipt: it answers
  for (const auto& [file, node] : {std::pair{"B.ZIP", 7}, std::pair{"C.ZIP", 3}}) {
    WriteFile(net_.NodeDir(kSender) + "/" + file, RandomBytes(40000, 8));
    ASSERT_EQ(
        net_.Parlowen(kSender, {"-s", std::to_string(node), file}, Faketime("2026-05-01")).status,
        0);
  }
  ASSERT_EQ(net_.Deliver({"--except", "*.HDR"}).status, 0);
  Lose("B.HDR");
  Lose("C.HDR");
  for (const char* day : {"2026-05-02", "2026-05-03"}) {
    ASSERT_EQ(Receive(kSender, day).status, 0);
    EXPECT_TRUE(QueuedFor(kDestination).empty()) << day;
  }
  // An operator's B.HDR in the current directory stays, and the header waits; one that a run
  // stopped while it sent the header again left there is this transfer's and goes.
  WriteFile(net_.NodeDir(kSender) + "/B.HDR", "mine\r\n");
  ASSERT_EQ(Receive(kSender, "2026-05-04").status, 0);
  EXPECT_TRUE(QueuedFor(kDestination).empty());
  EXPECT_EQ(ReadFile(net_.NodeDir(kSender) + "/B.HDR"), "mine\r\n");
  EXPECT_NE(Status("2026-05-04").find("B.HDR of the current directory is in the way"),
            std::string::npos);
  const std::string record = ReadFile(Record());
  const size_t line = record.rfind('\n', record.find("\\B.ZIP")) + 1;
  WriteFile(net_.NodeDir(kSender) + "/B.HDR",
            testsupport::RejoinHeaderBytes("B.ZIP", RandomBytes(40000, 8)) +
                CrLf({"TRANSFER " + record.substr(line, 23) + " FROM 1"}));
  ASSERT_EQ(Receive(kSender, "2026-05-04").status, 0);
  EXPECT_EQ(QueuedFor(kDestination), std::vector<std::string>{"B.HDR"});
  EXPECT_TRUE(QueuedFor(3).empty()) << "node 3 never answered";
  EXPECT_FALSE(Exists(net_.NodeDir(kSender) + "/B.HDR"));
  ASSERT_EQ(Receive(kSender, "2026-05-04").status, 0);
  EXPECT_EQ(QueuedFor(kDestination), std::vector<std::string>{"B.HDR"}) << "once, not each run";

  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kDestination, "2026-05-04").status, 0);
  EXPECT_TRUE(ReadFile(net_.NsvDir(kDestination) + "/B.ZIP") ==
              ReadFile(net_.NodeDir(kSender) + "/B.ZIP"));
  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(Receive(kSender, "2026-05-05").status, 0);
  const std::string status = Status("2026-05-05");
  EXPECT_NE(status.find("B.ZIP to node 7 (transfer "), std::string::npos) << status;
  EXPECT_NE(status.find("joined at the node on 4 May 2026"), std::string::npos) << status;
}

// PARLOWEN_NO_REPLIES turns the loop off for the nodes it names: a send to one carries no
// sender's number, and a join of one's transfer sends it no receipt.
TEST_F(Replies, TurnedOffForTheNodesNamed) {
  const auto run = [&](int node, const std::vector<std::string>& words, const char* off) {
    testsupport::RunOptions options = net_.OptionsFor(node);
    testsupport::SetVar(options.env, "PARLOWEN_NO_REPLIES", off);
    return testsupport::RunParlowen(words, options, Faketime("2026-05-02"));
  };
  WriteFile(net_.NodeDir(kSender) + "/QUIET.ZIP", RandomBytes(1000, 2));
  ASSERT_EQ(run(kSender, {"-s", "7", "QUIET.ZIP"}, "3, 7").status, 0);
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_TRUE(
      testsupport::SplitIdentity(ReadFile(net_.NsvDir(kDestination) + "/QUIET.HDR")).from.empty());
  EXPECT_EQ(testsupport::SplitIdentity(ReadFile(net_.NsvDir(kDestination) + "/REPORT.HDR")).from,
            "1");
  ASSERT_EQ(run(kDestination, {"-r"}, "12 1").status, 0);
  EXPECT_TRUE(Exists(net_.NsvDir(kDestination) + "/REPORT.ZIP"));
  EXPECT_TRUE(Exists(net_.NsvDir(kDestination) + "/QUIET.ZIP"));
  EXPECT_TRUE(QueuedFor(kSender).empty()) << "no receipt to node 1";
}

// Whatever else lies under a receipt's name is refused, says why, and goes; the record is as it
// was, and a link's target is never touched.
TEST_F(Replies, AnythingButARightReceiptIsRefusedAndRemoved) {
  const std::string before = ReadFile(Record());
  const std::string elsewhere = net_.Root() + "/target";
  WriteFile(elsewhere, Receipt(identity_, "7", crc_));
  const std::string other = "20260501120000-0000BEEF";
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;  // empty: a link to a right receipt elsewhere
    const char* why;
  } cases[] = {
      {"a transfer never sent", ReceiptName(other), Receipt(other, "7", crc_),
       "no transfer of that identity was sent from here"},
      {"another node", ReceiptName(identity_), Receipt(identity_, "3", crc_), "was sent to node 7"},
      {"another file", ReceiptName(identity_), Receipt(identity_, "7", "00000000"),
       "its CRC-32 00000000 is not that of"},
      {"a name not its transfer's", ReceiptName(other), Receipt(identity_, "7", crc_),
       "not the name of its transfer"},
      {"not the layout", ReceiptName(identity_), "JOINED\r\n", "not a reply's layout"},
      {"a link", ReceiptName(identity_), "", "not an ordinary file of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = net_.NsvDir(kSender) + "/" + c.name;
    if (c.bytes.empty()) {
      std::filesystem::create_symlink(elsewhere, path);
    } else {
      WriteFile(path, c.bytes);
    }
    RunResult run = Receive(kSender, "2026-05-03");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::is_symlink(path) || Exists(path)) << "the reply is removed";
    EXPECT_EQ(ReadFile(Record()), before) << "nothing recorded";
    EXPECT_NE(Status("2026-05-03").find(c.why), std::string::npos) << Status("2026-05-03");
  }
  EXPECT_EQ(ReadFile(elsewhere), Receipt(identity_, "7", crc_));
}

// A flood of replies costs a bounded amount a run: twenty are judged, the rest wait.
TEST_F(Replies, AFloodIsTakenTwentyARun) {
  for (int i = 0; i < 25; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "20260501%06d-00000001", i);
    WriteFile(net_.NsvDir(kSender) + "/" + ReceiptName(id), Receipt(id, "7", crc_));
  }
  ASSERT_EQ(Receive(kSender, "2026-05-03").status, 0);
  EXPECT_EQ(ListDir(net_.NsvDir(kSender)).size(), 5u);
  ASSERT_EQ(Receive(kSender, "2026-05-03").status, 0);
  EXPECT_EQ(ListDir(net_.NsvDir(kSender)), std::vector<std::string>{});
  const std::string status = Status("2026-05-03");
  EXPECT_NE(status.find("refused replies: the last 20"), std::string::npos) << status;
}

}  // namespace
