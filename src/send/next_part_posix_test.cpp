// The daily step of a staged transfer end to end: the sender's -r runs on dates moved with
// faketime, the relay tool carrying the parts over the simulated network, and the destination's
// -r rebuilding the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/staged_network.h"

namespace {

using namespace stagedtest;
using testsupport::ListDir;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

int MonthOf(const std::string& date) {
  return std::stoi(date.substr(5, 2));
}
int DayOf(const std::string& date) {
  return std::stoi(date.substr(8, 2));
}

std::vector<std::string> PartTails(StagedNetwork& net, const std::string& base, int n,
                                   const std::string& node = "2") {
  std::string part = net.SenderDosDir() + base + PartExtension(n);
  return {"/c Recvzip -n" + node + " " + part + ">NUL", "/c Del " + part + "+>NUL"};
}

std::vector<std::string> FinalTails(StagedNetwork& net, const std::string& base) {
  return {"/c Recvzip -n2 " + base + ".HDR>NUL", "/c Del " + base + ".HDR>NUL",
          "/c Del " + net.SenderDosNsv() + base + ".HDR>NUL"};
}

void StageFile(StagedNetwork& net, const std::string& file, const std::string& date) {
  RunResult run = net.Run(StagedNetwork::kSender, {"-p", "2", file}, date);
  ASSERT_EQ(run.status, 1) << run.err << run.out;
}

// Delivers what was sent and has the destination rebuild it; every file must equal its
// original, and no part or header may be left at the destination.
void ExpectRebuilt(StagedNetwork& net,
                   const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& date) {
  RunResult run = net.DeliverAndRejoin(date);
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    names.push_back(name);
    std::string rebuilt = net.DestinationNsv() + "/" + name;
    ASSERT_TRUE(Exists(rebuilt)) << name << run.err;
    EXPECT_TRUE(ReadFile(rebuilt) == bytes) << name << " differs from the original";
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ListDir(net.DestinationNsv()), names) << run.err;
}

TEST(SendNextPart, ThreePartsOnePerDayThenRejoinHeader) {
  StagedNetwork net;
  const std::string setUpDay = "2026-03-10";
  std::string bytes = net.PutFile("REPORT.ZIP", 70000);
  StageFile(net, "REPORT.ZIP", setUpDay);
  const std::string atSetUp = StagedHeaderBytes("REPORT.ZIP", 70000, 0, "2", 3, 10);
  const std::string identity =
      testsupport::SplitIdentity(ReadFile(net.SenderDir() + "/REPORT.STG")).identity;
  ASSERT_FALSE(identity.empty());

  RunResult sameDay = net.Receive(setUpDay);
  EXPECT_EQ(sameDay.status, 0) << sameDay.err;
  EXPECT_EQ(sameDay.err.find("Sending Next"), std::string::npos) << sameDay.err;
  EXPECT_TRUE(net.Tails().empty());
  EXPECT_EQ(net.StagedHeader("REPORT"), atSetUp);

  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("part " + std::to_string(n));
    const std::string day = AddDays(setUpDay, n + 1);
    RunResult run = net.Receive(day);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    // Three dots and no line end: the scan's next text would continue this line.
    EXPECT_TRUE(EndsWith(run.err, CrLf({"Special 30k Segment Tranfer Active!",
                                        "Sending Next 30k Segment to Node:-> 2"}) +
                                      "Sending..."))
        << run.err;
    EXPECT_EQ(net.Tails(), PartTails(net, "REPORT", n));
    const std::string after = StagedHeaderBytes("REPORT.ZIP", 70000, n + 1, "2", 3, 11 + n);
    EXPECT_EQ(net.StagedHeader("REPORT"), after);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(Exists(net.SenderDir() + "/REPORT" + PartExtension(k)), k > n) << "part " << k;
    }

    RunResult again = net.Receive(day);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find("Sending Next"), std::string::npos) << again.err;
    EXPECT_TRUE(net.Tails().empty());
    EXPECT_EQ(net.StagedHeader("REPORT"), after);
  }

  RunResult last = net.Receive("2026-03-14");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(EndsWith(last.err, CrLf({"Sending Next 30k Segment to Node:-> 2"}))) << last.err;
  EXPECT_EQ(net.Tails(), FinalTails(net, "REPORT"));
  EXPECT_TRUE(ListDir(net.SenderNsv()).empty());
  EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT.HDR"));
  EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT.STG")) << "the record outlives its transfer";

  RunResult after = net.Receive("2026-03-15");
  EXPECT_EQ(after.err.find("Segment"), std::string::npos) << after.err;
  EXPECT_TRUE(net.Tails().empty());

  // The rejoin header of the last step carries the checks that the set-up took of the file, and
  // the identity of the transfer that the set-up gave it.
  ASSERT_EQ(net.Net().Deliver().status, 0);
  const testsupport::WithIdentity header =
      testsupport::SplitIdentity(ReadFile(net.DestinationNsv() + "/REPORT.HDR"));
  EXPECT_EQ(header.rest, testsupport::RejoinHeaderBytes("REPORT.ZIP", bytes));
  EXPECT_EQ(header.identity, identity);
  EXPECT_EQ(header.from, "1");
  ExpectRebuilt(net, {{"REPORT.ZIP", bytes}}, "2026-03-15");
}

// Only the month and the day are kept: a new year's day is a new day, and the same date in
// another year is not.
TEST(SendNextPart, DueWhenMonthOrDayDiffers) {
  struct Case {
    const char* setUpDay;
    const char* runDay;
    bool due;
  };
  const Case cases[] = {
      {"2026-12-31", "2027-01-01", true},  {"2026-03-10", "2027-03-10", false},
      {"2026-03-10", "2026-04-10", true},  {"2026-03-10", "2026-03-11", true},
      {"2026-03-10", "2026-03-10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setUpDay) + " then " + c.runDay);
    StagedNetwork net;
    net.PutFile("DATA.BIN", 100);
    StageFile(net, "DATA.BIN", c.setUpDay);

    RunResult run = net.Receive(c.runDay);

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& setUp = c.setUpDay;
    const std::string& runDay = c.runDay;
    if (c.due) {
      EXPECT_EQ(net.Tails(), PartTails(net, "DATA", 0));
      EXPECT_EQ(net.StagedHeader("DATA"),
                StagedHeaderBytes("DATA.BIN", 100, 1, "2", MonthOf(runDay), DayOf(runDay)));
    } else {
      EXPECT_TRUE(net.Tails().empty());
      EXPECT_EQ(net.StagedHeader("DATA"),
                StagedHeaderBytes("DATA.BIN", 100, 0, "2", MonthOf(setUp), DayOf(setUp)));
    }
  }
}

// The largest transfer the part names allow, one part a day to the end.
TEST(SendNextPart, HundredPartsRunToTheEnd) {
  StagedNetwork net;
  const std::string setUpDay = "2026-01-01";
  std::string bytes = net.PutFile("BIG.DAT", 100 * 30720, 11);
  StageFile(net, "BIG.DAT", setUpDay);

  for (int n = 0; n < 100; ++n) {
    const std::string day = AddDays(setUpDay, n + 1);
    RunResult run = net.Receive(day);
    ASSERT_EQ(run.status, 0) << "part " << n << run.err;
    ASSERT_EQ(net.Tails(), PartTails(net, "BIG", n));
    ASSERT_EQ(net.StagedHeader("BIG"),
              StagedHeaderBytes("BIG.DAT", 100 * 30720, n + 1, "2", MonthOf(day), DayOf(day)));
  }
  RunResult last = net.Receive(AddDays(setUpDay, 101));
  EXPECT_EQ(net.Tails(), FinalTails(net, "BIG"));
  EXPECT_TRUE(ListDir(net.SenderNsv()).empty()) << last.err;

  ExpectRebuilt(net, {{"BIG.DAT", bytes}}, AddDays(setUpDay, 102));
}

// One staged step per run: the scan ends at the second staged header, so what follows it waits.
TEST(SendNextPart, OneStagedStepPerRunScanEndsAtSecondStagedHeader) {
  StagedNetwork net;
  const std::string day = "2026-05-01";
  std::string aaa = net.PutFile("AAA.ZIP", 100, 1);
  std::string bbb = net.PutFile("BBB.ZIP", 200, 2);
  StageFile(net, "AAA.ZIP", day);
  StageFile(net, "BBB.ZIP", day);
  // A rejoin header that arrived, with its one part, after both staged headers in search order.
  WriteFile(net.SenderNsv() + "/CCC.HDR", CrLf({"CCC.TXT", "5"}));
  WriteFile(net.SenderNsv() + "/CCC.000", "hello");
  const std::string bbbAtSetUp = StagedHeaderBytes("BBB.ZIP", 200, 0, "2", 5, 1);

  // AAA's only part; BBB ends the scan.
  RunResult first = net.Receive("2026-05-02");
  EXPECT_EQ(Count(first.err, "Special 30k Segment Tranfer Active!"), 1) << first.err;
  EXPECT_EQ(net.Tails(), PartTails(net, "AAA", 0));
  EXPECT_EQ(net.StagedHeader("AAA"), StagedHeaderBytes("AAA.ZIP", 100, 1, "2", 5, 2));
  EXPECT_EQ(net.StagedHeader("BBB"), bbbAtSetUp);
  EXPECT_TRUE(Exists(net.SenderNsv() + "/CCC.HDR"));
  EXPECT_FALSE(Exists(net.SenderNsv() + "/CCC.TXT"));

  // AAA's last step; BBB still ends the scan.
  RunResult second = net.Receive("2026-05-03");
  EXPECT_EQ(net.Tails(), FinalTails(net, "AAA"));
  EXPECT_EQ(net.StagedHeader("AAA"), "(no staged header)");
  EXPECT_EQ(net.StagedHeader("BBB"), bbbAtSetUp);
  EXPECT_FALSE(Exists(net.SenderNsv() + "/CCC.TXT")) << second.err;

  // BBB is the only staged header now: its part goes, and the scan goes on to CCC, whose line
  // continues the line of the three dots.
  RunResult third = net.Receive("2026-05-04");
  EXPECT_NE(third.err.find("Sending...File Name is CCC.TXT"), std::string::npos) << third.err;
  EXPECT_EQ(net.StagedHeader("BBB"), StagedHeaderBytes("BBB.ZIP", 200, 1, "2", 5, 4));
  ASSERT_TRUE(Exists(net.SenderNsv() + "/CCC.TXT")) << third.err;
  EXPECT_EQ(ReadFile(net.SenderNsv() + "/CCC.TXT"), "hello");

  net.Receive("2026-05-05");
  EXPECT_EQ(net.Tails(), FinalTails(net, "BBB"));
  ExpectRebuilt(net, {{"AAA.ZIP", aaa}, {"BBB.ZIP", bbb}}, "2026-05-06");
}

// A part that the relay tool does not take, or that is missing, keeps the header as it was and
// the part in place; the next run, the same day included, sends it.
TEST(SendNextPart, RefusedOrMissingPartIsSentAtTheNextRun) {
  StagedNetwork net;
  std::string bytes = net.PutFile("REPORT.ZIP", 40000);
  StageFile(net, "REPORT.ZIP", "2026-07-01");
  const std::string part0 = net.SenderDir() + "/REPORT.000";
  const std::string part1 = net.SenderDir() + "/REPORT.001";
  const std::string standIns = net.Net().Root() + "/standin";
  PutStandIn(standIns, "RECVZIP.EXE", "exit 1");

  net.PutFirstOnPath(standIns);
  RunResult refused = net.Receive("2026-07-02");
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("Sending\r\nThe relay tool did not take " + net.SenderDosDir() +
                             "REPORT.000: the part will be tried again at the next run.\r\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(net.Tails(), std::vector<std::string>{PartTails(net, "REPORT", 0)[0]});
  EXPECT_EQ(net.StagedHeader("REPORT"), StagedHeaderBytes("REPORT.ZIP", 40000, 0, "2", 7, 1));
  EXPECT_TRUE(Exists(part0));

  net.PutFirstOnPath("");
  net.Receive("2026-07-02");
  EXPECT_EQ(net.Tails(), PartTails(net, "REPORT", 0));
  EXPECT_EQ(net.StagedHeader("REPORT"), StagedHeaderBytes("REPORT.ZIP", 40000, 1, "2", 7, 2));

  std::filesystem::rename(part1, part1 + ".away");
  RunResult missing = net.Receive("2026-07-03");
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_NE(missing.err.find("Part file " + net.SenderDosDir() +
                             "REPORT.001 not found: the part will be tried again at the next "
                             "run.\r\n"),
            std::string::npos)
      << missing.err;
  EXPECT_TRUE(net.Tails().empty());
  EXPECT_EQ(net.StagedHeader("REPORT"), StagedHeaderBytes("REPORT.ZIP", 40000, 1, "2", 7, 2));

  std::filesystem::rename(part1 + ".away", part1);
  net.Receive("2026-07-03");
  EXPECT_EQ(net.Tails(), PartTails(net, "REPORT", 1));
  net.Receive("2026-07-04");
  EXPECT_EQ(net.Tails(), FinalTails(net, "REPORT"));
  ExpectRebuilt(net, {{"REPORT.ZIP", bytes}}, "2026-07-05");
}

// A relay tool that refuses the steps day after day: each day's run ends with status 1, the log
// keeps the relay tool's own reason, the record beside the file keeps the first day and the
// latest reason, and parlowen-status says since when and what to do. The first step that goes
// out clears it; the transfer runs to its end.
TEST(SendNextPart, AStepTheRelayRefusesIsToldEveryDay) {
  StagedNetwork net;
  std::string bytes = net.PutFile("REPORT.ZIP", 40000);
  StageFile(net, "REPORT.ZIP", "2026-07-01");
  const std::string record = net.SenderDir() + "/REPORT.STG";
  const std::string cleanRecord = ReadFile(record);
  const std::string standIns = net.Net().Root() + "/standin";
  const std::string log = net.Net().Root() + "/parlowen.log";
  auto runAt = [&](const std::vector<std::string>& argv, const std::string& day, bool refuse) {
    RunOptions options = net.Net().OptionsFor(StagedNetwork::kSender);
    if (refuse) {
      testsupport::SetVar(options.env, "PATH",
                          standIns + ":" + testsupport::BinDir() + ":/usr/bin:/bin");
    }
    testsupport::SetVar(options.env, "PARLOWEN_LOG", log);
    options.prefix = testsupport::Faketime(day);
    return testsupport::Run(argv, options);
  };
  const std::string parlowen = testsupport::BinDir() + "/parlowen";
  const std::string status = testsupport::BinDir() + "/parlowen-status";
  struct Day {
    const char* date;
    const char* reason;  // what the relay tool says on its standard error
    const char* since;   // parlowen-status's line after the day's run
  };
  const Day days[] = {
      {"2026-07-02", "node 9 is not on the network",
       "  failing since 2 July (today): node 9 is not on the network"},
      {"2026-07-04", "the spool is full", "  failing since 2 July (2 days): the spool is full"},
  };
  for (const Day& day : days) {
    SCOPED_TRACE(day.date);
    PutStandIn(standIns, "RECVZIP.EXE", std::string("echo '") + day.reason + "' >&2; exit 1");
    RunResult refused = runAt({parlowen, "-r"}, day.date, true);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find(day.reason), std::string::npos) << "the console shows it too";
    EXPECT_NE(ReadFile(log).find("waiting REPORT.ZIP: the relay tool did not take " +
                                 net.SenderDosDir() + "REPORT.000: " + day.reason + "\n"),
              std::string::npos)
        << ReadFile(log);
    EXPECT_EQ(ReadFile(record), cleanRecord + "Failing since 2026-07-02: " + day.reason + "\r\n");
    RunResult report = runAt({status}, day.date, false);
    EXPECT_NE(report.out.find(std::string(day.since) +
                              "\n  fix: run parlowen-check, and see that node 2 is on the "
                              "network; or end the transfer with parlowen-cancel REPORT.ZIP "
                              "where it was set up\n"),
              std::string::npos)
        << report.out;
  }
  RunResult sent = runAt({parlowen, "-r"}, "2026-07-05", false);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(ReadFile(record), cleanRecord);
  EXPECT_EQ(runAt({status}, "2026-07-05", false).out.find("failing"), std::string::npos);
  runAt({parlowen, "-r"}, "2026-07-06", false);
  runAt({parlowen, "-r"}, "2026-07-07", false);
  ExpectRebuilt(net, {{"REPORT.ZIP", bytes}}, "2026-07-08");
}

// An interpreter that cannot be started stops the run with the fatal stop; the header and the
// part stay as they were, and the next run sends the part.
TEST(SendNextPart, InterpreterThatCannotStartStopsTheRunAndKeepsTheStep) {
  StagedNetwork net;
  std::string bytes = net.PutFile("REPORT.ZIP", 100);
  StageFile(net, "REPORT.ZIP", "2026-10-01");
  const std::string atSetUp = net.StagedHeader("REPORT");
  net.SetInterpreter(net.Net().Root() + "/no-such-interpreter");

  RunResult stopped = net.Receive("2026-10-02");

  EXPECT_EQ(stopped.status, 1) << stopped.err;
  EXPECT_TRUE(EndsWith(stopped.err, "Sending..\r\nFatal File Not Found Error!\r\n")) << stopped.err;
  EXPECT_EQ(net.StagedHeader("REPORT"), atSetUp);
  EXPECT_TRUE(Exists(net.SenderDir() + "/REPORT.000"));

  net.SetInterpreter("");
  net.Receive("2026-10-02");
  EXPECT_EQ(net.Tails(), PartTails(net, "REPORT", 0));
  net.Receive("2026-10-03");
  ExpectRebuilt(net, {{"REPORT.ZIP", bytes}}, "2026-10-04");
}

// A relay tool that does not take the rejoin header keeps the staged header: the last step is
// taken again at the next run.
TEST(SendNextPart, RefusedRejoinHeaderKeepsTheTransfer) {
  StagedNetwork net;
  std::string bytes = net.PutFile("NOTE.TXT", 10);
  StageFile(net, "NOTE.TXT", "2026-08-01");
  net.Receive("2026-08-02");
  const std::string beforeLast = net.StagedHeader("NOTE");
  PutStandIn(net.Net().Root() + "/standin", "RECVZIP.EXE", "exit 1");
  net.PutFirstOnPath(net.Net().Root() + "/standin");

  RunResult refused = net.Receive("2026-08-03");
  EXPECT_NE(refused.err.find("The relay tool did not take NOTE.HDR: the last step will be tried "
                             "again at the next run.\r\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(net.Tails(), std::vector<std::string>{FinalTails(net, "NOTE")[0]});
  EXPECT_EQ(net.StagedHeader("NOTE"), beforeLast);

  net.PutFirstOnPath("");
  net.Receive("2026-08-03");
  EXPECT_EQ(net.Tails(), FinalTails(net, "NOTE"));
  ExpectRebuilt(net, {{"NOTE.TXT", bytes}}, "2026-08-04");
}

// A file of the rejoin header's name in the current directory is not this step's to overwrite
// and delete: the last step waits, saying why, until it is gone; the step's own header left by
// a stopped run (of the same size) is simply written again.
TEST(SendNextPart, LastStepWaitsForAHeaderNameInTheWay) {
  StagedNetwork net;
  std::string bytes = net.PutFile("NOTE.TXT", 10);
  StageFile(net, "NOTE.TXT", "2026-08-01");
  net.Receive("2026-08-02");
  const std::string beforeLast = net.StagedHeader("NOTE");
  const std::string usersFile = net.SenderDir() + "/NOTE.HDR";
  const std::string record = net.SenderDir() + "/NOTE.STG";
  WriteFile(usersFile, "the operator's own notes\r\n");

  RunResult waiting = net.Receive("2026-08-03");
  EXPECT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_NE(waiting.err.find("NOTE.HDR of the current directory is in the way of the rejoin "
                             "header; move or delete it: the last step will be taken again at "
                             "the next run.\r\n"),
            std::string::npos)
      << waiting.err;
  EXPECT_TRUE(net.Tails().empty());
  EXPECT_EQ(net.StagedHeader("NOTE"), beforeLast);
  EXPECT_EQ(ReadFile(usersFile), "the operator's own notes\r\n");

  // The two lines alone are not this step's header, whose check lines follow them.
  WriteFile(usersFile, "NOTE.TXT\r\n10\r\n");
  RunResult stillWaiting = net.Receive("2026-08-03");
  EXPECT_NE(stillWaiting.err.find("NOTE.HDR of the current directory is in the way"),
            std::string::npos)
      << stillWaiting.err;
  EXPECT_EQ(net.StagedHeader("NOTE"), beforeLast);

  // As a stopped last step leaves it.
  const testsupport::WithIdentity recorded = testsupport::SplitIdentity(ReadFile(record));
  WriteFile(usersFile, testsupport::RejoinHeaderBytes("NOTE.TXT", bytes) + "TRANSFER " +
                           recorded.identity +
                           (recorded.from.empty() ? "" : " FROM " + recorded.from) + "\r\n");
  net.Receive("2026-08-03");
  EXPECT_EQ(net.Tails(), FinalTails(net, "NOTE"));
  EXPECT_FALSE(Exists(usersFile));
  ExpectRebuilt(net, {{"NOTE.TXT", bytes}}, "2026-08-04");
}

// A transfer set up by an earlier version, whose record has the five lines alone, goes on after
// the upgrade: the last step sends the rejoin header's two lines alone (the destination judges
// the file by its size), and a header of that length left by a stopped last step is its own.
TEST(SendNextPart, ARecordOfAnEarlierVersionEndsWithTheTwoLines) {
  StagedNetwork net;
  std::string bytes = net.PutFile("NOTE.TXT", 40000);
  StageFile(net, "NOTE.TXT", "2026-08-01");
  WriteFile(net.SenderDir() + "/NOTE.STG",
            StagedRecordBytes("NOTE.TXT", 40000, "2", net.SenderDosNsv()));
  net.Receive("2026-08-02");
  net.Receive("2026-08-03");
  EXPECT_EQ(net.StagedHeader("NOTE"), StagedHeaderBytes("NOTE.TXT", 40000, 2, "2", 8, 3));
  const std::string twoLines = CrLf({"NOTE.TXT", "40000"});
  WriteFile(net.SenderDir() + "/NOTE.HDR", twoLines);  // as a stopped last step leaves it

  RunResult last = net.Receive("2026-08-04");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(net.Tails(), FinalTails(net, "NOTE"));
  EXPECT_FALSE(Exists(net.SenderDir() + "/NOTE.STG"));
  ASSERT_EQ(net.Net().Deliver().status, 0);
  EXPECT_EQ(ReadFile(net.DestinationNsv() + "/NOTE.HDR"), twoLines);
  ExpectRebuilt(net, {{"NOTE.TXT", bytes}}, "2026-08-05");
}

// A node of six characters goes into the command and back into the header whole. No node of
// the simulated network has such a name, so a stand-in relay tool takes the part.
TEST(SendNextPart, SixCharacterNodeKeptWhole) {
  StagedNetwork net;
  net.PutFile("DATA.BIN", 100);
  RunResult setUp = net.Run(StagedNetwork::kSender, {"-p", "ABC123", "DATA.BIN"}, "2026-09-01");
  ASSERT_EQ(setUp.status, 1) << setUp.err;
  PutStandIn(net.Net().Root() + "/standin", "RECVZIP.EXE", "exit 0");
  net.PutFirstOnPath(net.Net().Root() + "/standin");

  RunResult run = net.Receive("2026-09-02");

  EXPECT_NE(run.err.find("Sending Next 30k Segment to Node:-> ABC123\r\nSending..."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(net.Tails(), PartTails(net, "DATA", 0, "ABC123"));
  EXPECT_EQ(net.StagedHeader("DATA"), StagedHeaderBytes("DATA.BIN", 100, 1, "ABC123", 9, 2));
}

// A staged header whose name line carries a directory, or whose node is not plain letters and
// digits, moves nothing: no command runs, the header and the part files stay as they are.
TEST(SendNextPart, UnsafeStagedHeaderSendsAndDeletesNothing) {
  struct Case {
    const char* what;
    std::string nameLine;  // with {DIR} for the sender's DOS directory
    std::string node;
  };
  const Case cases[] = {
      {"relative directory", "VICTIM\\REPORT.ZIP", "2"},
      {"absolute directory", "{DIR}VICTIM\\REPORT.ZIP", "2"},
      {"redirection in the node", "REPORT.ZIP", "2>OUT"},
      {"blank in the node", "REPORT.ZIP", "2 -m"},
      {"empty node", "REPORT.ZIP", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagedNetwork net;
    testsupport::MakeDirs(net.SenderDir() + "/VICTIM");
    for (const char* dir : {"/", "/VICTIM/"}) {
      WriteFile(net.SenderDir() + dir + "REPORT.000", "part");
    }
    std::string nameLine = c.nameLine;
    if (nameLine.rfind("{DIR}", 0) == 0) nameLine = net.SenderDosDir() + nameLine.substr(5);
    const std::string header = StagedHeaderBytes(nameLine, 4, 0, c.node, 1, 1);
    WriteFile(net.SenderNsv() + "/REPORT.HDR", header);

    RunResult run = net.Receive("2026-06-15");

    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(net.Tails().empty()) << run.err;
    EXPECT_EQ(net.StagedHeader("REPORT"), header);
    EXPECT_TRUE(Exists(net.SenderDir() + "/REPORT.000"));
    EXPECT_TRUE(Exists(net.SenderDir() + "/VICTIM/REPORT.000"));
    EXPECT_FALSE(Exists(net.SenderDir() + "/OUT"));
    EXPECT_EQ(net.Net().Deliver().status, 0);
    EXPECT_TRUE(ListDir(net.DestinationNsv()).empty());
  }
}

}  // namespace
