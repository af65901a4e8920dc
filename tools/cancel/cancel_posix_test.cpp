// parlowen-cancel end to end over the simulated network: a staged transfer under way, and one
// whose last step the relay tool refused, end with one line for each file removed and nothing
// of them left, so a new set-up of the file goes through; one this node did not set up, and a
// node held by another run, are refused with nothing removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/staged_bytes.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

constexpr int kSender = 1;
constexpr int kDestination = 2;

class Cancel : public ::testing::Test {
 protected:
  Cancel() {
    net_.AddNode(kSender);
    net_.AddNode(kDestination);
    WriteFile(Dir() + "/REPORT.ZIP", RandomBytes(70000, 4));
  }

  std::string Dir() const { return net_.NodeDir(kSender); }
  std::string Nsv() const { return net_.NsvDir(kSender); }
  std::string DosDir() const { return Upper(DosPath(Dir())) + "\\"; }
  std::string DosNsv() const { return Upper(DosPath(Nsv())) + "\\"; }

  RunResult At(const std::string& program, const std::vector<std::string>& words,
               const std::string& date, const std::string& relayFirst = "") {
    RunOptions options = net_.OptionsFor(kSender);
    options.prefix = Faketime(date);
    options.prefix.insert(options.prefix.end(), {"timeout", "60"});
    if (!relayFirst.empty()) {
      SetVar(options.env, "PATH", relayFirst + ":" + BinDir() + ":/usr/bin:/bin");
    }
    std::vector<std::string> argv = {BinDir() + "/" + program};
    argv.insert(argv.end(), words.begin(), words.end());
    return testsupport::Run(argv, options);
  }

  // The names in the sender's directory and NSV directory, but the node's own files and the
  // file that was staged.
  std::vector<std::string> LeftOfTheTransfer() const {
    std::vector<std::string> left;
    for (const auto& name : ListDir(Dir())) {
      if (name != "REPORT.ZIP" && name != "Recvzip.CFG" && name != "NSV" && name != "MAIL") {
        left.push_back(name);
      }
    }
    for (const auto& name : ListDir(Nsv())) {
      if (name != ".parlowen-lock") left.push_back("NSV/" + name);
    }
    return left;
  }

  Network net_;
};

// A transfer of three parts with one sent, and one whose last step the relay tool refused (it
// leaves its rejoin header in the current directory): each ends with a line for each file, in
// the order removed, and nothing of it is left; no later run takes a step, and the file can be
// staged again.
TEST_F(Cancel, EndsAStagedTransferAndLeavesNothingOfIt) {
  const std::string refuse = net_.Root() + "/refuse";
  MakeDirs(refuse);
  WriteFile(refuse + "/RECVZIP.EXE", "#!/bin/sh\necho 'node 2 is closed' >&2\nexit 1\n");
  std::filesystem::permissions(refuse + "/RECVZIP.EXE", std::filesystem::perms::owner_all);
  struct Case {
    const char* what;
    std::vector<const char*> days;  // the -r runs before the cancel
    std::vector<std::string> says;
  };
  const std::string header = "removed " + DosNsv() +
                             "REPORT.HDR: the staged header; no run takes a step of the "
                             "transfer any more";
  const std::string record = "removed " + DosDir() +
                             "REPORT.STG: the record; the staged transfer of REPORT.ZIP to node "
                             "2 has ended";
  const Case cases[] = {
      {"one part of three sent",
       {"2026-05-02"},
       {header, "removed " + DosDir() + "REPORT.001: a part of the transfer",
        "removed " + DosDir() + "REPORT.002: a part of the transfer", record}},
      {"the last step refused",
       {"2026-05-02", "2026-05-03", "2026-05-04", "2026-05-05"},
       {header, "removed " + DosDir() + "REPORT.HDR: the rejoin header a last step wrote", record}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(At("parlowen", {"-p", "2", "REPORT.ZIP"}, "2026-05-01").status, 1);
    for (size_t i = 0; i < c.days.size(); ++i) {
      const bool last = i + 1 == c.days.size() && c.days.size() == 4;
      At("parlowen", {"-r"}, c.days[i], last ? refuse : "");
    }
    const RunResult cancel = At("parlowen-cancel", {"report.zip"}, "2026-05-06");
    EXPECT_EQ(cancel.status, 0) << cancel.err;
    std::string expected;
    for (const std::string& line : c.says) expected += line + "\r\n";
    EXPECT_EQ(cancel.err, expected);
    EXPECT_TRUE(LeftOfTheTransfer().empty()) << LeftOfTheTransfer().front();
    const RunResult next = At("parlowen", {"-r"}, "2026-05-07");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("Segment"), std::string::npos) << next.err;
    EXPECT_NE(At("parlowen-status", {}, "2026-05-07").out.find("nothing waiting"),
              std::string::npos);
    ASSERT_EQ(net_.Deliver().status, 0);
    std::filesystem::remove_all(net_.NsvDir(kDestination));
    MakeDirs(net_.NsvDir(kDestination));
  }
}

// The node's record of what it sent says the transfer was cancelled, and a request for its parts
// (a forged one: its header never went out) is refused with the reason and sends nothing.
TEST_F(Cancel, ACancelledTransferIsRecordedSoAndItsRequestsRefused) {
  ASSERT_EQ(At("parlowen", {"-p", "2", "REPORT.ZIP"}, "2026-05-01").status, 1);
  ASSERT_EQ(At("parlowen", {"-r"}, "2026-05-02").status, 0);
  ASSERT_EQ(net_.Deliver().status, 0);
  ASSERT_EQ(At("parlowen-cancel", {"REPORT.ZIP"}, "2026-05-03").status, 0);
  const std::string sent = ReadFile(Nsv() + "/" + kSentRecordName);
  const std::string identity = sent.substr(0, sent.find(' '));
  const std::string line = "  " + DosDir() + "REPORT.ZIP to node 2 (transfer " + identity +
                           ", 3 parts): cancelled on 3 May 2026 (parlowen-cancel)";
  EXPECT_NE(At("parlowen-status", {}, "2026-05-03").out.find(line), std::string::npos)
      << At("parlowen-status", {}, "2026-05-03").out;

  const std::string request = Nsv() + "/" + Hex8(PlainCrc32(identity)) + ".PWQ";
  WriteFile(request, CrLf({"Parlowen request", "TRANSFER " + identity + " FROM 2",
                           "CRC32 " + Hex8(PlainCrc32(ReadFile(Dir() + "/REPORT.ZIP"))),
                           "PARTS .001", "ASKED 20260504"}));
  const RunResult served = At("parlowen", {"-r"}, "2026-05-04");
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_FALSE(Exists(request));
  EXPECT_FALSE(Exists(Dir() + "/REPORT.001"));
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(ListDir(net_.NsvDir(kDestination)), std::vector<std::string>{"REPORT.000"});
  const std::string status = At("parlowen-status", {}, "2026-05-04").out;
  EXPECT_NE(status.find("(transfer " + identity + "): the staged transfer of " + DosDir() +
                        "REPORT.ZIP to node 2 was cancelled on 3 May 2026; nothing of it is sent"),
            std::string::npos)
      << status;
}

// Refused, with nothing removed: a staged header that arrived from the network (no record
// here), a record of another file under the name, a word that is no file name, and a node that
// another run holds for the whole wait.
TEST_F(Cancel, RefusesWhatIsNotThisNodesToEnd) {
  WriteFile(Nsv() + "/OTHER.HDR", StagedHeaderBytes("OTHER.ZIP", 100, 0, "1", 5, 1));
  ASSERT_EQ(At("parlowen", {"-p", "2", "REPORT.ZIP"}, "2026-05-01").status, 1);
  const std::vector<std::string> before = LeftOfTheTransfer();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"OTHER.ZIP"},
       1,
       "parlowen-cancel: no staged transfer of OTHER.ZIP that this node set up here: no record "
       "OTHER.STG of it in " +
           DosDir()},
      {{"REPORT.TXT"}, 1, "parlowen-cancel: no staged transfer of REPORT.TXT"},
      {{"..\\REPORT.ZIP"}, 2, "Usage: parlowen-cancel NAME.EXT"},
      {{"REPORT.ZIP", "REPORT.ZIP"}, 2, "Usage: parlowen-cancel NAME.EXT"},
      {{"--force"}, 2, "parlowen-cancel: unknown option '--force'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    const RunResult refused = At("parlowen-cancel", c.words, "2026-05-02");
    EXPECT_EQ(refused.status, c.status) << refused.err;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(LeftOfTheTransfer(), before);
  }
  // Another run holds the node (the binkd hook's way, flock on the lock file): the cancel waits
  // its bounded time, then says so.
  WriteFile(Nsv() + "/.parlowen-lock", "");
  const RunResult held =
      testsupport::Run({"/usr/bin/flock", Nsv() + "/.parlowen-lock", "-c",
                        "env PARLOWEN_LOCK_WAIT=1 " + BinDir() + "/parlowen-cancel REPORT.ZIP"},
                       net_.OptionsFor(kSender));
  EXPECT_EQ(held.status, 1) << held.err;
  EXPECT_NE(held.err.find("is in use by another run of Parlowen"), std::string::npos) << held.err;
  EXPECT_EQ(LeftOfTheTransfer(), before);
}

}  // namespace
