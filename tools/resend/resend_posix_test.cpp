// parlowen-resend end to end over the simulated network: a transfer that lost a part on the way
// is finished by the command that parlowen-status at the destination names, for a whole send and
// for a staged transfer; a lost rejoin header is sent again as -s wrote it; what it refuses, it
// refuses before anything is sent; a failed relay tool leaves none of its files; and a second
// copy of a part that is already at the destination changes nothing there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

constexpr int kSender = 1;
constexpr int kDestination = 2;
constexpr size_t kPart = 30720;

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

std::string PartOf(const std::string& file, int n) {
  return file.substr(static_cast<size_t>(n) * kPart, kPart);
}

// The words of every "parlowen-resend ..." command line of a report, without the program's name.
std::vector<std::vector<std::string>> CommandsIn(const std::string& report) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    parlowen-resend ", 0) != 0) continue;
    std::istringstream words(line);
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    command.erase(command.begin());
    commands.push_back(command);
  }
  return commands;
}

class Resend : public ::testing::Test {
 protected:
  Resend() {
    net_.AddNode(kSender);
    net_.AddNode(kDestination);
  }

  std::string SenderDir() const { return net_.NodeDir(kSender); }
  std::string DestinationNsv() const { return net_.NsvDir(kDestination); }
  std::string SenderDosDir() const { return Upper(DosPath(SenderDir())) + "\\"; }

  std::string PutFile(const std::string& name, size_t size, unsigned seed) {
    std::string bytes = RandomBytes(size, seed);
    WriteFile(SenderDir() + "/" + name, bytes);
    return bytes;
  }

  RunResult Parlowen(int node, const std::vector<std::string>& words,
                     const std::string& date = "2026-03-10") {
    return net_.Parlowen(node, words, Faketime(date));
  }

  // parlowen-resend at the sender, its command tails recorded for Tails().
  RunResult ResendAtSender(const std::vector<std::string>& words,
                           const std::string& date = "2026-03-10") {
    RunOptions options = net_.OptionsFor(kSender);
    tails_ = net_.Root() + "/tails" + std::to_string(++runs_);
    RecordCommands(options.env, tails_);
    for (const std::string& setting : settings_) {
      const size_t equals = setting.find('=');
      SetVar(options.env, setting.substr(0, equals), setting.substr(equals + 1));
    }
    options.prefix = Faketime(date);
    std::vector<std::string> argv = {BinDir() + "/parlowen-resend"};
    argv.insert(argv.end(), words.begin(), words.end());
    return testsupport::Run(argv, options);
  }
  std::vector<std::string> Tails() const { return RecordedCommands(tails_); }

  RunResult StatusAtDestination(const std::string& date = "2026-03-10") {
    RunOptions options = net_.OptionsFor(kDestination);
    options.prefix = Faketime(date);
    return testsupport::Run({BinDir() + "/parlowen-status"}, options);
  }

  RunResult Deliver() {
    RunResult delivered = net_.Deliver();
    EXPECT_EQ(delivered.status, 0) << delivered.out << delivered.err;
    return delivered;
  }

  // Runs the one command the destination's report names for the file, at the sender: the
  // missing part and the file's CRC-32 from its header's check lines. It must succeed.
  void RunTheCommandStatusNames(const std::string& date, const std::string& name,
                                const std::string& file, const std::string& missing) {
    RunResult status = StatusAtDestination(date);
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(Contains(status.out, "  parts missing: 1: " + missing + "\n")) << status.out;
    const auto commands = CommandsIn(status.out);
    ASSERT_EQ(commands.size(), 1u) << status.out;
    EXPECT_EQ(commands[0], (std::vector<std::string>{std::to_string(kDestination), name, missing,
                                                     "--check", Hex8(PlainCrc32(file))}));
    RunResult resent = ResendAtSender(commands[0], date);
    ASSERT_EQ(resent.status, 0) << resent.err;
  }

  Network net_;
  std::vector<std::string> settings_;  // NAME=value for the resend's environment
  std::string tails_;
  int runs_ = 0;
};

TEST_F(Resend, AWholeSendThatLostAPartIsFinishedByTheCommandStatusNames) {
  const std::string file = PutFile("REPORT.ZIP", 100000, 3);
  ASSERT_EQ(Parlowen(kSender, {"-s", "2", "REPORT.ZIP"}).status, 0);
  Deliver();
  std::filesystem::remove(DestinationNsv() + "/REPORT.001");
  ASSERT_EQ(Parlowen(kDestination, {"-r"}).status, 0);  // waits for it
  const auto before = Snapshot(SenderDir());

  RunTheCommandStatusNames("2026-03-10", "REPORT.ZIP", file, ".001");
  // The part went as -s sends it; nothing the resend made is left beside the file.
  EXPECT_EQ(Tails(),
            std::vector<std::string>{"/c Recvzip -n2 " + SenderDosDir() + "REPORT.001>NUL"});
  EXPECT_TRUE(Snapshot(SenderDir()) == before);

  Deliver();
  RunResult joined = Parlowen(kDestination, {"-r"});
  EXPECT_TRUE(Contains(joined.err, "File Name is REPORT.ZIP\r\n")) << joined.err;
  EXPECT_EQ(ListDir(DestinationNsv()), std::vector<std::string>{"REPORT.ZIP"});
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/REPORT.ZIP") == file);
}

// Part .000 of a staged transfer is lost. While the transfer is under way the resend sends a part
// that is not due yet as it lies beside the file and keeps it there, and refuses to send the
// header; once the transfer has ended, the command that the destination names finishes it.
TEST_F(Resend, AStagedTransfersLostPartIsSentAgainAndItsWaitingPartsAreKept) {
  const std::string file = PutFile("MAP.GIF", 70000, 5);
  ASSERT_EQ(Parlowen(kSender, {"-p", "2", "MAP.GIF"}, "2026-03-10").status, 1);
  ASSERT_EQ(Parlowen(kSender, {"-r"}, "2026-03-11").status, 0);  // sends .000
  Deliver();
  std::filesystem::remove(DestinationNsv() + "/MAP.000");

  RunResult header = ResendAtSender({"2", "MAP.GIF", ".001", "--header"}, "2026-03-11");
  EXPECT_EQ(header.status, 1);
  EXPECT_TRUE(Contains(header.err, "Can not resend MAP.GIF: its staged transfer is under way"))
      << header.err;
  EXPECT_EQ(Tails(), std::vector<std::string>{});

  RunResult early = ResendAtSender({"2", "MAP.GIF", ".001"}, "2026-03-11");
  ASSERT_EQ(early.status, 0) << early.err;
  EXPECT_EQ(Tails(), std::vector<std::string>{"/c Recvzip -n2 " + SenderDosDir() + "MAP.001>NUL"});
  EXPECT_TRUE(ReadFile(SenderDir() + "/MAP.001") == PartOf(file, 1)) << "the waiting part is kept";

  for (const char* day : {"2026-03-12", "2026-03-13", "2026-03-14"}) {
    RunResult step = Parlowen(kSender, {"-r"}, day);
    ASSERT_TRUE(Contains(step.err, "Sending Next 30k Segment to Node:-> 2")) << day << step.err;
    Deliver();
  }
  EXPECT_FALSE(Exists(SenderDir() + "/MAP.STG"));  // the transfer has ended
  ASSERT_EQ(Parlowen(kDestination, {"-r"}, "2026-03-14").status, 0);
  EXPECT_TRUE(Exists(DestinationNsv() + "/MAP.HDR"));

  RunTheCommandStatusNames("2026-03-14", "MAP.GIF", file, ".000");
  EXPECT_EQ(Tails(), std::vector<std::string>{"/c Recvzip -n2 " + SenderDosDir() + "MAP.000>NUL"});
  EXPECT_EQ(ListDir(SenderDir()),
            (std::vector<std::string>{"MAIL", "MAP.GIF", "NSV", "Recvzip.CFG"}));
  Deliver();
  ASSERT_EQ(Parlowen(kDestination, {"-r"}, "2026-03-14").status, 0);
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/MAP.GIF") == file);
  // The staged step's copy of .001 waited in the queue while the resent one was there; it
  // arrives now as a part without a header, the same bytes, which no receive run joins.
  Deliver();
  RunResult after = Parlowen(kDestination, {"-r"}, "2026-03-14");
  EXPECT_TRUE(Contains(after.err, "NOT FOUND.")) << after.err;
  EXPECT_EQ(ListDir(DestinationNsv()), (std::vector<std::string>{"MAP.001", "MAP.GIF"}));
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/MAP.001") == PartOf(file, 1));
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/MAP.GIF") == file);
}

TEST_F(Resend, ALostRejoinHeaderGoesAgainWithItsChecks) {
  const std::string file = PutFile("NEWS.TXT", 40000, 6);
  ASSERT_EQ(Parlowen(kSender, {"-s", "2", "NEWS.TXT"}).status, 0);
  Deliver();
  const std::string sent = ReadFile(DestinationNsv() + "/NEWS.HDR");
  std::filesystem::remove(DestinationNsv() + "/NEWS.HDR");

  RunResult resent = ResendAtSender({"2", "NEWS.TXT", "--header"});
  ASSERT_EQ(resent.status, 0) << resent.err;
  EXPECT_EQ(Tails(), std::vector<std::string>{"/c Recvzip -n2 NEWS.HDR>NUL"});
  EXPECT_FALSE(Exists(SenderDir() + "/NEWS.HDR"));
  Deliver();
  const std::string header = ReadFile(DestinationNsv() + "/NEWS.HDR");
  const testsupport::WithIdentity resentHeader = testsupport::SplitIdentity(header);
  const testsupport::WithIdentity sentHeader = testsupport::SplitIdentity(sent);
  EXPECT_EQ(resentHeader.rest, RejoinHeaderBytes("NEWS.TXT", file));
  EXPECT_EQ(resentHeader.rest, sentHeader.rest) << "the header as -s wrote it";
  EXPECT_FALSE(resentHeader.identity.empty());
  EXPECT_NE(resentHeader.identity, sentHeader.identity) << "a transfer of its own";
  EXPECT_EQ(resentHeader.from, "1") << "from the sender's node, as -s writes it";
  ASSERT_EQ(Parlowen(kDestination, {"-r"}).status, 0);
  EXPECT_EQ(ListDir(DestinationNsv()), std::vector<std::string>{"NEWS.TXT"});
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/NEWS.TXT") == file);
}

// A part that is already at the destination, sent again: the copy waits in the queue while the
// part is there, the join takes the part that was there, and the copy that arrives after it is
// a part without a header that no run joins or reports wrongly.
TEST_F(Resend, ASecondCopyOfAPartThatIsThereChangesNothingWrong) {
  const std::string file = PutFile("REPORT.ZIP", 100000, 7);
  ASSERT_EQ(Parlowen(kSender, {"-s", "2", "REPORT.ZIP"}).status, 0);
  Deliver();
  ASSERT_EQ(ResendAtSender({"2", "REPORT.ZIP", ".001"}).status, 0);
  RunResult kept = Deliver();
  EXPECT_TRUE(Contains(kept.out, "kept #")) << kept.out;
  RunResult joined = Parlowen(kDestination, {"-r"});
  EXPECT_TRUE(Contains(joined.err, "File Name is REPORT.ZIP\r\n")) << joined.err;
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/REPORT.ZIP") == file);

  Deliver();
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/REPORT.001") == PartOf(file, 1));
  RunResult after = Parlowen(kDestination, {"-r"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(Contains(after.err, "NOT FOUND.")) << after.err;
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/REPORT.ZIP") == file);

  // The next transfer of a file of that name, once the operator has moved the first away: the
  // copy lying in the way of its part .001 does not match that part's check, is set aside, and
  // the right part is joined in when it comes.
  std::filesystem::rename(DestinationNsv() + "/REPORT.ZIP", net_.Root() + "/FIRST.ZIP");
  const std::string next = PutFile("REPORT.ZIP", 100000, 17);
  ASSERT_EQ(Parlowen(kSender, {"-s", "2", "REPORT.ZIP"}).status, 0);
  for (int round = 0; round < 3 && !Exists(DestinationNsv() + "/REPORT.ZIP"); ++round) {
    Deliver();
    Parlowen(kDestination, {"-r"});
  }
  EXPECT_TRUE(ReadFile(DestinationNsv() + "/REPORT.ZIP") == next) << "not the next transfer's file";
}

struct Refusal {
  const char* what;
  std::function<void(const std::string& senderDir, const std::string& file)> setUp;
  std::vector<std::string> words;  // "@CRC@" is the CRC-32 of REPORT.ZIP as it was sent
  int status;
  std::string says;
};

TEST_F(Resend, RefusesBeforeAnythingIsSent) {
  const std::string file = PutFile("REPORT.ZIP", 100000, 8);
  const std::string crc = Hex8(PlainCrc32(file));
  auto nothing = [](const std::string&, const std::string&) {};
  const std::vector<Refusal> cases = {
      {"a part beyond the last",
       nothing,
       {"2", "REPORT.ZIP", ".001,.004"},
       1,
       "Can not resend REPORT.ZIP: it has 4 parts, .000 to .003: there is no part .004.\r\n"},
      {"a file that is not there",
       nothing,
       {"2", "GONE.ZIP", "all"},
       1,
       "Can not send GONE.ZIP: file not found.\r\n"},
      {"a file changed since it was sent",
       [](const std::string& dir, const std::string& bytes) {
         std::string changed = bytes;
         changed[50000] ^= 1;
         WriteFile(dir + "/REPORT.ZIP", changed);
       },
       {"2", "REPORT.ZIP", ".001", "--check", "@CRC@"},
       1,
       "Can not resend REPORT.ZIP: it is not the file the destination waits for: its CRC-32 is "},
      {"a staged file changed since it was set up",
       [](const std::string& dir, const std::string& bytes) {
         WriteFile(dir + "/REPORT.STG",
                   CrLf({"30k Part Transfer Record", "REPORT.ZIP", "100000", "2", "C:\\NSV\\"}) +
                       CheckLines(bytes));
         std::string changed = bytes;
         changed[10] ^= 1;
         WriteFile(dir + "/REPORT.ZIP", changed);
       },
       {"2", "REPORT.ZIP", ".001"},
       1,
       "Can not resend REPORT.ZIP: it is not the file its staged transfer carries: its CRC-32 is "},
      {"a part file in the way that is not the part",
       [](const std::string& dir, const std::string&) {
         WriteFile(dir + "/REPORT.002", std::string(kPart, 'x'));
       },
       {"2", "REPORT.ZIP", "all"},
       1,
       "Can not resend REPORT.ZIP: part file @DIR@REPORT.002 is in the way and is not part .002 "
       "of the file; move or delete it first.\r\n"},
      {"a header in the way",
       [](const std::string& dir, const std::string&) { WriteFile(dir + "/REPORT.HDR", "mine"); },
       {"2", "REPORT.ZIP", ".000", "--header"},
       1,
       "Can not resend REPORT.ZIP: REPORT.HDR of the current directory is in the way of the "
       "rejoin header; move or delete it first.\r\n"},
      {"a node that is not letters and digits",
       nothing,
       {"2;3", "REPORT.ZIP", "all"},
       1,
       "node \"2;3\" is not 1 to 6 letters and digits."},
      {"a node too long",
       nothing,
       {"1234567", "REPORT.ZIP", "all"},
       1,
       "node \"1234567\" is not 1 to 6 letters and digits."},
      {"a parts word that is no list",
       nothing,
       {"2", "REPORT.ZIP", ".1"},
       2,
       "parlowen-resend: \".1\" is not all or a list of parts such as .001,.003-.005.\r\n"},
      {"a run that goes down",
       nothing,
       {"2", "REPORT.ZIP", ".003-.001"},
       2,
       "is not all or a list"},
      {"a check of seven digits",
       nothing,
       {"2", "REPORT.ZIP", "all", "--check", "1234567"},
       2,
       "--check takes the file's CRC-32: eight hexadecimal digits."},
      {"no parts and no --header",
       nothing,
       {"2", "REPORT.ZIP"},
       2,
       "it takes a node, a file and the parts to send"},
      {"a word too many", nothing, {"2", "REPORT.ZIP", "all", "x"}, 2, "one word too many"},
      {"an unknown option",
       nothing,
       {"2", "REPORT.ZIP", "all", "--fast"},
       2,
       "parlowen-resend: unknown option '--fast'\r\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(SenderDir())) {
      if (entry.is_regular_file() && entry.path().filename() != "Recvzip.CFG") {
        std::filesystem::remove(entry.path());
      }
    }
    WriteFile(SenderDir() + "/REPORT.ZIP", file);
    c.setUp(SenderDir(), file);
    std::vector<std::string> words = c.words;
    for (std::string& word : words) {
      if (word == "@CRC@") word = crc;
    }
    const auto before = Snapshot(SenderDir());
    RunResult run = ResendAtSender(words);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string says = c.says;
    if (says.find("@DIR@") != std::string::npos)
      says.replace(says.find("@DIR@"), 5, SenderDosDir());
    EXPECT_TRUE(Contains(run.err, says)) << run.err;
    EXPECT_EQ(Tails(), std::vector<std::string>{}) << "something was sent";
    EXPECT_TRUE(Snapshot(SenderDir()) == before) << "a file was changed";
  }
}

// A relay tool that refuses a part, and an interpreter that cannot be started: one line, exit
// status 1, what went before stays sent, and no part file of the resend's is left.
TEST_F(Resend, AFailedSendStopsWithALineAndLeavesNoFileOfItsOwn) {
  PutFile("REPORT.ZIP", 100000, 9);
  const std::string standIns = net_.Root() + "/stand-ins";
  MakeDirs(standIns);
  WriteFile(standIns + "/recvzip.exe", "#!/bin/sh\ncase \"$*\" in *.002*) exit 1;; esac\nexec " +
                                           BinDir() + "/recvzip.exe \"$@\"\n");
  std::filesystem::permissions(standIns + "/recvzip.exe", std::filesystem::perms::owner_all);
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    std::vector<std::string> tails;
    std::string says;
  };
  const std::string dir = SenderDosDir();
  const std::vector<Case> cases = {
      {"the relay tool refuses part .002",
       {"PATH=" + standIns + ":" + BinDir() + ":/usr/bin:/bin"},
       {"/c Recvzip -n2 REPORT.HDR>NUL", "/c Recvzip -n2 " + dir + "REPORT.000>NUL",
        "/c Recvzip -n2 " + dir + "REPORT.002>NUL"},
       "Can not resend REPORT.ZIP: the relay tool failed to send " + dir +
           "REPORT.002 to node 2; nothing more was sent.\r\n"},
      {"no interpreter",
       {"COMSPEC=" + net_.Root() + "/no-such-interpreter"},
       {},
       "Can not resend REPORT.ZIP: the command interpreter (COMSPEC) could not be started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_ = c.settings;
    const auto before = Snapshot(SenderDir());
    RunResult run = ResendAtSender({"2", "REPORT.ZIP", ".000,.002-.003", "--header"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    EXPECT_EQ(Tails(), c.tails);
    EXPECT_TRUE(Snapshot(SenderDir()) == before) << "a file of the resend's was left";
  }
}

}  // namespace
