// The staged set-up and the daily step stopped dead at every point where they change a file.
//
// A set-up stopped anywhere leaves either no staged transfer, which a new set-up replaces once
// the part files it names are removed, or a whole one. A daily step stopped anywhere is taken
// again on the following days. Every sequence must end with the transfer finished (not stuck),
// nothing of it left at the sender (no part file, no header, no record) and the file rebuilt
// byte for byte at the destination (no part lost).
//
// The program is killed by strace at the N-th opening or creation of a file, start of an outside
// command (process creation), rename (a record or a staged header put in place) or unlink, for
// every N that the run reaches; and by stand-ins for Split and the relay tool that kill the
// program right after the real program has done its work, or while Split is cutting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/staged_network.h"

namespace {

using namespace stagedtest;

constexpr char kSetUpDay[] = "2026-02-01";
constexpr int kPartCount = 2;  // steps 0 and 1 send the parts, step 2 the rejoin header

// Where a run is killed: at the N-th call of a group of system calls (strace), or by a stand-in
// for an outside program (the relay tool or Split) right after the real program has done its work
// or while Split is cutting.
enum class Stop {
  kOpen,
  kProcessStart,
  kRename,
  kUnlink,
  kAfterRelayTookIt,
  kSplitMadeEveryPart,
  kSplitMadeOnePart
};

// The step of a kill point that stops the set-up instead of a daily step.
constexpr int kSetUp = -1;

struct KillPoint {
  int step;  // the daily step (its next part), or kSetUp
  Stop stop;
  int when;  // the N-th call of the system calls, for the strace stops
};

struct StopKind {
  const char* name;
  const char* calls;  // the system calls strace stops at; nullptr: a stand-in kills
};

constexpr StopKind kStops[] = {
    {"open", "open,openat,creat"},
    {"process start", "clone,clone3,fork,vfork"},
    {"rename", "rename,renameat,renameat2"},
    {"unlink", "unlink,unlinkat"},
    {"relay took it", nullptr},
    {"after Split", nullptr},
    {"while Split cuts", nullptr},
};

const StopKind& KindOf(Stop stop) {
  return kStops[static_cast<int>(stop)];
}

std::string Describe(const KillPoint& point) {
  const std::string run =
      point.step == kSetUp ? std::string("set-up") : "step " + std::to_string(point.step);
  return run + ", " + KindOf(point.stop).name + " #" + std::to_string(point.when);
}

std::vector<std::string> StraceOptions(const KillPoint& point) {
  const char* calls = KindOf(point.stop).calls;
  if (calls == nullptr) return {};
  return {"strace",
          "-o",
          "/dev/null",
          "-e",
          std::string("trace=") + calls,
          "-e",
          std::string("inject=") + calls + ":signal=SIGKILL:when=" + std::to_string(point.when)};
}

// The step the staged header stands at: its next part, or -1 once it is gone.
int CurrentStep(const StagedNetwork& net) {
  std::string header = net.StagedHeader("REPORT");
  if (header == "(no staged header)") return -1;
  size_t at = 0;
  for (int line = 1; line < 4; ++line) at = header.find("\r\n", at) + 2;
  return std::stoi(header.substr(at));
}

// The names in the sender's NsvDir but the lock file that a killed run leaves there (the lock
// itself ends with the run; the next run that ends removes the file).
std::vector<std::string> NsvNames(const StagedNetwork& net) {
  std::vector<std::string> names;
  for (const auto& name : testsupport::ListDir(net.SenderNsv())) {
    if (name != ".parlowen-lock") names.push_back(name);
  }
  return names;
}

// The bytes of a file, or a note that it is missing.
std::string Contents(const std::string& path) {
  return Exists(path) ? ReadFile(path) : "(" + path + " is missing)";
}

// What a stopped set-up may leave for the operator to remove, named by the refusal of a new
// set-up: the part files it cut. A stopped daily step leaves nothing in the way.
enum class Leftover { kNone, kPartFiles };

// A new set-up of REPORT.ZIP on the day goes through, once the operator has removed the part
// files that its refusal names, when a stopped set-up may have left them.
void SetUpAgain(StagedNetwork& net, const std::string& day, Leftover leftover) {
  RunResult again = net.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, day);
  if (leftover == Leftover::kPartFiles && again.err.find("is in the way") != std::string::npos) {
    EXPECT_NE(
        again.err.find("Can not send REPORT.ZIP: part file " + net.SenderDosDir() + "REPORT.00"),
        std::string::npos)
        << again.err;
    for (int n = 0; n < kPartCount; ++n) {
      std::filesystem::remove(net.SenderDir() + "/REPORT" + PartExtension(n));
    }
    again = net.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, day);
  }
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_TRUE(again.err.ends_with(" *  Normal Program Termination.\r\n")) << again.err;
}

// Runs -r on the days after `day` until the staged header is gone (at most `runs` runs), then
// checks that nothing of the transfer is left at the sender (the record only after a stop just
// before its deletion) and that the destination rebuilds the file whole; a new set-up of the file
// must then go through.
void FinishAndRebuild(StagedNetwork& net, std::string day, const std::string& bytes, int runs,
                      bool recordMayRemain = false) {
  for (int run = 0; run < runs && CurrentStep(net) >= 0; ++run) {
    day = AddDays(day, 1);
    RunResult plain = net.Receive(day);
    EXPECT_EQ(plain.status, 0) << day << plain.err;
  }
  EXPECT_EQ(CurrentStep(net), -1) << "the transfer is stuck: " << net.StagedHeader("REPORT");
  for (int n = 0; n < kPartCount; ++n) {
    EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT" + PartExtension(n))) << "part " << n;
  }
  EXPECT_TRUE(NsvNames(net).empty());
  EXPECT_TRUE(recordMayRemain || !Exists(net.SenderDir() + "/REPORT.STG"))
      << "the record outlives its transfer";
  for (const char* local : {"/REPORT.HDR", "/REPORT.$$$"}) {
    EXPECT_FALSE(Exists(net.SenderDir() + local)) << local << " is left in the current directory";
  }
  RunResult rejoin = net.DeliverAndRejoin(AddDays(day, 1));
  const std::string rebuilt = net.DestinationNsv() + "/REPORT.ZIP";
  EXPECT_TRUE(Exists(rebuilt) && ReadFile(rebuilt) == bytes)
      << "the file is not rebuilt whole: " << rejoin.err;
  SetUpAgain(net, day, Leftover::kNone);
}

struct Outcome {
  bool killed = false;  // the kill point was reached
};

// Sets up a transfer, runs one -r a day, killing the run of the given step once at the point,
// until the staged header is gone; then checks what the destination rebuilds.
Outcome RunSequence(const std::vector<KillPoint>& kills) {
  Outcome outcome;
  StagedNetwork net;
  const std::string bytes = net.PutFile("REPORT.ZIP", 40000);
  const std::string standIns = net.Net().Root() + "/standin";
  PutStandIn(standIns, "RECVZIP.EXE",
             testsupport::Concat({"\"", testsupport::BinDir(),
                                  "/recvzip.exe\" \"$@\"\n"
                                  "kill -9 $(awk '{print $4}' /proc/$PPID/stat)"}));
  RunResult setUp = net.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, kSetUpDay);
  EXPECT_EQ(setUp.status, 1) << setUp.err;

  std::vector<bool> used(kills.size(), false);
  const int bound = kPartCount + 1 + static_cast<int>(kills.size());
  std::string day = kSetUpDay;
  for (int run = 0; run < bound && CurrentStep(net) >= 0; ++run) {
    day = AddDays(day, 1);
    const int step = CurrentStep(net);
    int kill = -1;
    for (size_t k = 0; k < kills.size() && kill < 0; ++k) {
      if (!used[k] && kills[k].step == step) kill = static_cast<int>(k);
    }
    if (kill < 0) {
      RunResult plain = net.Receive(day);
      EXPECT_EQ(plain.status, 0) << day << plain.err;
      continue;
    }
    used[kill] = true;
    const KillPoint& point = kills[kill];
    net.PutFirstOnPath(point.stop == Stop::kAfterRelayTookIt ? standIns : "");
    if (net.ReceiveUnderStrace(day, StraceOptions(point))) outcome.killed = true;
    net.PutFirstOnPath("");
  }

  // A stop at the last step's first unlink, with no part left over, or at a file it opens after
  // the staged header's deletion (the search that sees it gone) falls between the deletion of the
  // staged header and that of the record.
  bool recordMayRemain = false;
  for (const KillPoint& point : kills) {
    if (point.step == kPartCount && (point.stop == Stop::kUnlink || point.stop == Stop::kOpen)) {
      recordMayRemain = true;
    }
  }
  FinishAndRebuild(net, day, bytes, 0, recordMayRemain);
  return outcome;
}

TEST(SendNextPartCrash, EveryStopPointEndsWithTheFileRebuilt) {
  // How often each part step reaches each stop: it starts the relay tool and the deletion and
  // renames the header into place once; every run removes its lock file at its end.
  struct Points {
    int step;
    Stop stop;
    int count;
  };
  const Points table[] = {
      {0, Stop::kProcessStart, 2}, {0, Stop::kRename, 1}, {0, Stop::kUnlink, 1},
      {1, Stop::kProcessStart, 2}, {1, Stop::kRename, 1}, {1, Stop::kUnlink, 1},
  };
  for (const Points& points : table) {
    // Every point the step reaches, and the first one past its end (a whole run under strace).
    for (int when = 1; when <= points.count + 1; ++when) {
      KillPoint point{points.step, points.stop, when};
      SCOPED_TRACE(Describe(point));
      EXPECT_EQ(RunSequence({point}).killed, when <= points.count);
    }
  }
  // The last step killed at every file operation it makes, until one runs to its end: every file
  // it opens or creates (the rejoin header it writes in the current directory among them), every
  // command it starts (the relay tool, the deletions of the two headers), every rename and every
  // deletion. Nothing it leaves may stand in the way of the next send of the file.
  for (Stop stop : {Stop::kOpen, Stop::kProcessStart, Stop::kRename, Stop::kUnlink}) {
    for (int when = 1;; ++when) {
      ASSERT_LT(when, 100) << "the last step makes more calls than a test can try";
      KillPoint point{kPartCount, stop, when};
      SCOPED_TRACE(Describe(point));
      if (!RunSequence({point}).killed) break;
    }
  }
  for (int step = 0; step <= kPartCount; ++step) {
    KillPoint relay{step, Stop::kAfterRelayTookIt, 1};
    SCOPED_TRACE(Describe(relay));
    EXPECT_TRUE(RunSequence({relay}).killed);
  }
}

// ---- The set-up -----------------------------------------------------------------------------

// A set-up of REPORT.ZIP killed at the point. It must leave either the whole transfer (the
// staged header at part 0, its record and every part as cut) or none: no staged header, so the
// next day's run sends nothing, and a new set-up goes through once the part files it names as
// in the way are removed. Either way the transfer then runs to the end. True when the kill point
// was reached.
bool RunSetUpKilled(const KillPoint& kill) {
  StagedNetwork net;
  const std::string bytes = net.PutFile("REPORT.ZIP", 40000);
  const std::string standIns = net.Net().Root() + "/standin";
  const std::string killSender = "kill -9 $(awk '{print $4}' /proc/$PPID/stat)";
  if (kill.stop == Stop::kSplitMadeEveryPart) {
    PutStandIn(
        standIns, "SPLIT.EXE",
        testsupport::Concat({"\"", testsupport::BinDir(), "/split.exe\" \"$@\"\n", killSender}));
  } else {
    PutStandIn(standIns, "SPLIT.EXE", "head -c 30720 REPORT.ZIP > REPORT.000\n" + killSender);
  }
  const bool standIn =
      kill.stop == Stop::kSplitMadeEveryPart || kill.stop == Stop::kSplitMadeOnePart;
  net.PutFirstOnPath(standIn ? standIns : "");
  const bool killed =
      net.RunUnderStrace({"-p", "2", "REPORT.ZIP"}, kSetUpDay, StraceOptions(kill), 1);
  net.PutFirstOnPath("");

  std::string day = kSetUpDay;
  if (CurrentStep(net) < 0) {
    for (const auto& name : NsvNames(net)) {
      EXPECT_EQ(name, "REPORT.$$$") << "left in NsvDir by a set-up that set nothing up";
    }
    day = AddDays(day, 1);
    RunResult next = net.Receive(day);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("Segment"), std::string::npos) << next.err;
    EXPECT_EQ(net.Net().Deliver().status, 0);
    EXPECT_TRUE(testsupport::ListDir(net.DestinationNsv()).empty());

    SetUpAgain(net, day, Leftover::kPartFiles);
  } else {
    EXPECT_EQ(net.StagedHeader("REPORT"), StagedHeaderBytes("REPORT.ZIP", 40000, 0, "2", 2, 1));
    const testsupport::WithIdentity record =
        testsupport::SplitIdentity(Contents(net.SenderDir() + "/REPORT.STG"));
    EXPECT_EQ(record.rest, StagedRecordWithChecks("REPORT.ZIP", bytes, "2", net.SenderDosNsv()));
    EXPECT_FALSE(record.identity.empty());
    EXPECT_TRUE(Contents(net.SenderDir() + "/REPORT.000") +
                    Contents(net.SenderDir() + "/REPORT.001") ==
                bytes)
        << "the staged header is in place without every part";
  }
  FinishAndRebuild(net, day, bytes, kPartCount + 1);
  return killed;
}

TEST(StagedSetupCrash, EveryCommandAndRenameLeavesNoTransferOrAWholeOne) {
  // How often a set-up reaches each stop: the start of Split, and the renames that put the
  // record and then the staged header in place, and then the node's record of sent transfers.
  struct Points {
    Stop stop;
    int count;
  };
  const Points table[] = {{Stop::kProcessStart, 1}, {Stop::kRename, 3}};
  for (const Points& points : table) {
    for (int when = 1; when <= points.count + 1; ++when) {
      KillPoint kill{kSetUp, points.stop, when};
      SCOPED_TRACE(Describe(kill));
      EXPECT_EQ(RunSetUpKilled(kill), when <= points.count);
    }
  }
  for (Stop stop : {Stop::kSplitMadeEveryPart, Stop::kSplitMadeOnePart}) {
    KillPoint kill{kSetUp, stop, 1};
    SCOPED_TRACE(Describe(kill));
    EXPECT_TRUE(RunSetUpKilled(kill));
  }
}

// Every opening or creation of a file in turn (the relay configuration, the directories
// searched, the staged header's and the record's temporary files, the answer file), until a
// set-up runs to its end: how many there are depends on the build, since the loader and the
// sanitizers open files too.
TEST(StagedSetupCrash, EveryOpenLeavesNoTransferOrAWholeOne) {
  constexpr int kMostOpens = 200;
  int when = 1;
  for (; when <= kMostOpens; ++when) {
    KillPoint kill{kSetUp, Stop::kOpen, when};
    SCOPED_TRACE(Describe(kill));
    if (!RunSetUpKilled(kill)) break;
  }
  EXPECT_LE(when, kMostOpens) << "every set-up was killed";
  RecordProperty("opens_killed_at", when - 1);
}

// A part sent but not deleted before the stop is left beside the file; the transfer still
// finishes, and a stop inside the clean-up of such leftovers at the last step does no harm.
TEST(SendNextPartCrash, LeftoverPartAndStopInTheLastStep) {
  const std::vector<std::vector<KillPoint>> sequences = {
      {{0, Stop::kProcessStart, 2}, {kPartCount, Stop::kUnlink, 1}},
      {{0, Stop::kProcessStart, 2}, {1, Stop::kRename, 1}, {kPartCount, Stop::kProcessStart, 2}},
  };
  for (const auto& kills : sequences) {
    std::string what;
    for (const KillPoint& point : kills) what += Describe(point) + "; ";
    SCOPED_TRACE(what);
    EXPECT_TRUE(RunSequence(kills).killed);
  }
}

}  // namespace
