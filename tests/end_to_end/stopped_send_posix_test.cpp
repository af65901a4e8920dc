// A whole send stopped after its rejoin header went to the relay tool, and the same -s run again:
// the header of the stopped send is on its way and no run can call it back. Whatever order the
// network delivers the two sends' files in, the destination joins the file once and removes the
// rest, with no one's help, and the sender's note of the stopped send is cleared by the send
// that ended whole. Node 1 sends to node 7.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::ListDir;
using testsupport::Network;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// A relay tool that stops at the send whose command tail matches $PARLOWEN_STOP_AT: it refuses
// it (exit status 1), or with $PARLOWEN_STOP_KILL set kills the program that ran the interpreter
// that runs it, as a kill -9 of the send at that point would. Every other send goes out.
std::string StoppingRelayTool(const std::string& real) {
  return "#!/bin/sh\n"
         "case \"$*\" in\n"
         "  $PARLOWEN_STOP_AT)\n"
         "    if [ -n \"$PARLOWEN_STOP_KILL\" ]; then\n"
         "      read -r _ _ _ grandparent _ < /proc/$PPID/stat\n"
         "      kill -9 \"$grandparent\"\n"
         "    fi\n"
         "    exit 1;;\n"
         "esac\n"
         "exec '" +
         real + "' \"$@\"\n";
}

size_t Lines(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += c == '\n' ? 1 : 0;
  return count;
}

struct StopCase {
  const char* label;
  const char* stopAt;  // the relay tool's tail it stops at
  bool kill;           // killed there, else refused
  // The deliveries, each followed by -r at node 7: relaynet deliver's options.
  std::vector<std::vector<std::string>> deliveries;
};

std::vector<StopCase> StopCases() {
  const std::vector<std::string> all;
  const std::vector<std::string> reverse = {"--reverse"};
  return {
      // The stopped send's header and first two parts come first, the retry's third part with
      // them; the retry's header and first parts wait behind their names, and come after the join.
      {"ThirdPartRefusedStoppedSendFirst", "*.002*", false, {all, all}},
      // The retry comes whole first and is joined; the stopped send's header comes late.
      {"ThirdPartRefusedRetryFirst", "*.002*", false, {reverse, all}},
      // The stopped send's first part, then the retry's header alone, then the rest.
      {"ThirdPartRefusedRetryHeaderFirst",
       "*.002*",
       false,
       {{"--only", "*.000"}, {"--reverse", "--only", "*.HDR", "--first", "1"}, all, all}},
      // Killed at the third part: the stopped send's rejoin header and every part Split cut are
      // left in the sender's directory, which the retry knows for its own and clears.
      {"KilledAtTheThirdPartStoppedSendFirst", "*.002*", true, {all, all}},
      {"KilledAtTheThirdPartRetryFirst", "*.002*", true, {reverse, all}},
      // Killed while mailing the notice, every part sent: the stopped send arrives whole.
      {"KilledAtTheNoticeStoppedSendFirst", "*-m*", true, {all, all}},
      {"KilledAtTheNoticeRetryFirst", "*-m*", true, {reverse, all}},
  };
}

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.label;
}

class StoppedSend : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    sender_ = net_.AddNode(1);
    net_.AddNode(7);
    WriteFile(sender_ + "/REPORT.ZIP", data_);
    const std::string tool = fakes_ / "RECVZIP.EXE";
    WriteFile(tool, StoppingRelayTool(testsupport::BinDir() + "/recvzip.exe"));
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }

  RunResult Send(bool stopping) {
    RunOptions options = net_.OptionsFor(1);
    if (stopping) {
      const StopCase& c = GetParam();
      testsupport::SetVar(options.env, "PATH",
                          fakes_.Path() + ":" + testsupport::BinDir() + ":/usr/bin:/bin");
      testsupport::SetVar(options.env, "PARLOWEN_STOP_AT", c.stopAt);
      if (c.kill) testsupport::SetVar(options.env, "PARLOWEN_STOP_KILL", "1");
    }
    return testsupport::Run({"parlowen", "-s", "7", "REPORT.ZIP"}, options);
  }

  std::string NotePath() const { return net_.NsvDir(1) + "/" + testsupport::kSendNoteName; }
  std::string Note() const { return ReadFile(NotePath()); }

  Network net_;
  TempDir fakes_;
  std::string sender_;
  const std::string data_ = RandomBytes(70000, 23);
};

TEST_P(StoppedSend, ItsRetryIsJoinedOnceInEveryOrder) {
  const StopCase& c = GetParam();
  const RunResult stopped = Send(true);
  ASSERT_EQ(stopped.status, c.kill ? 128 + 9 : 1) << stopped.err;
  EXPECT_EQ(stopped.err.find("has been sent"), std::string::npos);
  // The send is noted under its identity, which its header carries.
  const std::string note = Note();
  ASSERT_TRUE(note.starts_with("7 70000 ")) << note;
  ASSERT_TRUE(note.ends_with(" REPORT.ZIP\r\n")) << note;
  ASSERT_EQ(Lines(note), 1u) << note;
  const std::string identity = note.substr(note.size() - 13 - 23, 23);
  const std::string status = testsupport::Run({"parlowen-status"}, net_.OptionsFor(1)).out;
  EXPECT_NE(status.find("stopped send: REPORT.ZIP to node 7 on "), std::string::npos) << status;
  EXPECT_NE(status.find("(transfer " + identity + "), noted in "), std::string::npos) << status;

  // A run killed at the notice leaves Message.KVT and Send.HDR, which the retry writes over and
  // removes as its own; one killed at a part leaves its rejoin header and parts as well, which the
  // retry clears (the note and their bytes show them the stopped send's).
  const RunResult retry = Send(false);
  ASSERT_EQ(retry.status, 0) << retry.err;
  EXPECT_FALSE(testsupport::Exists(NotePath())) << "the send that ended whole clears the note";
  const std::string after = testsupport::Run({"parlowen-status"}, net_.OptionsFor(1)).out;
  EXPECT_EQ(after.find("stopped send"), std::string::npos) << after;

  std::string received;
  for (const auto& options : c.deliveries) {
    ASSERT_EQ(net_.Deliver(options).status, 0);
    const RunResult run = net_.Parlowen(7, {"-r"});
    EXPECT_EQ(run.status, 0) << run.err;
    received += run.err;
  }
  EXPECT_EQ(ListDir(net_.NsvDir(7)), std::vector<std::string>{"REPORT.ZIP"}) << received;
  EXPECT_EQ(ReadFile(net_.NsvDir(7) + "/REPORT.ZIP"), data_);
  const std::string memory = ReadFile(net_.NsvDir(7) + "/.parlowen-joined");
  EXPECT_EQ(Lines(memory), 1u) << memory;
  EXPECT_NE(memory.find(" " + identity + " REPORT.ZIP\r\n"), std::string::npos) << memory;
  EXPECT_NE(received.find("this second copy of its transfer is removed"), std::string::npos)
      << received;
  const RunResult rest = net_.Deliver();
  EXPECT_EQ(rest.out.find("delivered"), std::string::npos) << "nothing left queued: " << rest.out;
  // The destination's receipt of the join waits in node 1's NSV directory for its next -r.
  EXPECT_EQ(net_.Parlowen(1, {"-r"}).status, 0);
  EXPECT_EQ(ListDir(net_.NsvDir(1)), std::vector<std::string>{});
  EXPECT_EQ(ListDir(sender_),
            (std::vector<std::string>{"MAIL", "NSV", "REPORT.ZIP", "Recvzip.CFG"}));
}

INSTANTIATE_TEST_SUITE_P(Orders, StoppedSend, ::testing::ValuesIn(StopCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// What lies in the way of a retry and is not the stopped send's stays, and the retry is refused as
// before: a REPORT.HDR that is not the header the send writes under the noted identity, or a part
// file that does not hold its part of the file's bytes.
TEST(StoppedSendLeftovers, WhatIsNotTheStoppedSendsStaysInTheWay) {
  struct Case {
    const char* what;
    const char* file;  // written over after the kill
  };
  const Case cases[] = {{"someone's header", "REPORT.HDR"}, {"someone's part", "REPORT.001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Network net;
    const std::string sender = net.AddNode(1);
    net.AddNode(7);
    WriteFile(sender + "/REPORT.ZIP", RandomBytes(70000, 23));
    TempDir fakes;
    const std::string tool = fakes / "RECVZIP.EXE";
    WriteFile(tool, StoppingRelayTool(testsupport::BinDir() + "/recvzip.exe"));
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    RunOptions stopping = net.OptionsFor(1);
    testsupport::SetVar(stopping.env, "PATH",
                        fakes.Path() + ":" + testsupport::BinDir() + ":/usr/bin:/bin");
    testsupport::SetVar(stopping.env, "PARLOWEN_STOP_AT", "*.002*");
    testsupport::SetVar(stopping.env, "PARLOWEN_STOP_KILL", "1");
    ASSERT_EQ(testsupport::Run({"parlowen", "-s", "7", "REPORT.ZIP"}, stopping).status, 128 + 9);
    ASSERT_TRUE(testsupport::Exists(sender + "/REPORT.HDR"));
    const std::string someones = RandomBytes(100, 5);
    WriteFile(sender + "/" + c.file, someones);

    const RunResult retry =
        testsupport::Run({"parlowen", "-s", "7", "REPORT.ZIP"}, net.OptionsFor(1));

    EXPECT_EQ(retry.status, 1) << retry.err;
    // (The first file in the way named, the parts before the header.)
    EXPECT_NE(retry.err.find("REPORT.000 is in the way; move or delete it first."),
              std::string::npos)
        << retry.err;
    EXPECT_EQ(ReadFile(sender + "/" + c.file), someones);
    for (const char* left : {"REPORT.HDR", "REPORT.000", "REPORT.001", "REPORT.002"}) {
      EXPECT_TRUE(testsupport::Exists(sender + "/" + left)) << left << ": nothing is removed";
    }
  }
}

// A run killed while it sent a rejoin header of a transfer this node had sent (a header sent again
// after days without word, a staged transfer's last step) leaves it in the current directory. The
// next -s or -p of the file knows it by the record of what the node sent and clears it: the whole
// header or its first bytes, under a recorded transfer's identity. A header of other bytes stays
// and refuses, as before.
TEST(StoppedSendLeftovers, ARecordedTransfersHeaderLeftHereIsCleared) {
  struct Case {
    const char* what;
    const char* mode;
    int keep;      // bytes of the sent header left here; -1: other bytes
    bool changed;  // the file changed since (another file of that name is sent now)
  };
  const Case cases[] = {
      {"whole, then -s", "-s", 100000, false},
      {"whole, then -p", "-p", 100000, false},
      {"cut, then -p", "-p", 40, false},
      {"whole, the file changed, then -p", "-p", 100000, true},
      {"other bytes, then -s", "-s", -1, false},
      {"other bytes, then -p", "-p", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Network net;
    const std::string sender = net.AddNode(1);
    net.AddNode(7);
    const std::string data = RandomBytes(70000, 23);
    WriteFile(sender + "/REPORT.ZIP", data);
    ASSERT_EQ(testsupport::Run({"parlowen", "-s", "7", "REPORT.ZIP"}, net.OptionsFor(1)).status, 0);
    ASSERT_EQ(net.Deliver().status, 0);
    const std::string header = ReadFile(net.NsvDir(7) + "/REPORT.HDR");
    const std::string left =
        c.keep < 0 ? std::string("REPORT.ZIP\r\n12345\r\n")
                   : header.substr(0, std::min(header.size(), static_cast<size_t>(c.keep)));
    WriteFile(sender + "/REPORT.HDR", left);
    if (c.changed) WriteFile(sender + "/REPORT.ZIP", RandomBytes(50000, 24));

    const RunResult again = net.Parlowen(1, {c.mode, "7", "REPORT.ZIP"});

    if (c.keep < 0) {
      EXPECT_EQ(again.status, 1) << again.err;
      EXPECT_NE(again.err.find("REPORT.HDR of the current directory is in the way"),
                std::string::npos)
          << again.err;
      EXPECT_EQ(ReadFile(sender + "/REPORT.HDR"), left);
      continue;
    }
    EXPECT_EQ(again.status, std::string(c.mode) == "-s" ? 0 : 1) << again.err;
    EXPECT_EQ(again.err.find("in the way"), std::string::npos) << again.err;
    if (std::string(c.mode) == "-s") {
      EXPECT_FALSE(testsupport::Exists(sender + "/REPORT.HDR"));
    } else {
      EXPECT_NE(again.err.find("Normal Program Termination"), std::string::npos) << again.err;
      EXPECT_FALSE(testsupport::Exists(sender + "/REPORT.HDR"));
    }
  }
}

}  // namespace
