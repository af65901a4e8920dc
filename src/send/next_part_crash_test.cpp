// The daily step stopped dead at every point where it changes a file, then run again on the
// following days: every sequence must end with the transfer finished (not stuck), no part file
// left behind, and the file rebuilt byte for byte at the destination (no part lost).
//
// The program is killed by strace at the N-th start of an outside command (process creation),
// at the rename that puts the rewritten staged header in place, or at an unlink, for every N
// that the step reaches; and by a stand-in for the relay tool that kills the program right after
// the real relay tool has taken the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send/staged_test_support.h"

namespace {

using namespace stagedtest;

constexpr char kSetUpDay[] = "2026-02-01";
constexpr int kPartCount = 2;  // steps 0 and 1 send the parts, step 2 the rejoin header

enum class Stop { kProcessStart, kHeaderRename, kUnlink, kAfterRelayTookIt };

struct KillPoint {
  int step;
  Stop stop;
  int when;  // the N-th call of the system calls, for the strace stops
};

std::string Describe(const KillPoint& point) {
  static const char* const kNames[] = {"process start", "header rename", "unlink", "relay took it"};
  return "step " + std::to_string(point.step) + ", " + kNames[static_cast<int>(point.stop)] + " #" +
         std::to_string(point.when);
}

std::vector<std::string> StraceOptions(const KillPoint& point) {
  std::string calls;
  switch (point.stop) {
    case Stop::kProcessStart:
      calls = "clone,clone3,fork,vfork";
      break;
    case Stop::kHeaderRename:
      calls = "rename,renameat,renameat2";
      break;
    case Stop::kUnlink:
      calls = "unlink,unlinkat";
      break;
    case Stop::kAfterRelayTookIt:
      return {};
  }
  return {"strace",
          "-o",
          "/dev/null",
          "-e",
          "trace=" + calls,
          "-e",
          "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(point.when)};
}

// The step the staged header stands at: its next part, or -1 once it is gone.
int CurrentStep(const StagedNetwork& net) {
  std::string header = net.StagedHeader("REPORT");
  if (header == "(no staged header)") return -1;
  size_t at = 0;
  for (int line = 1; line < 4; ++line) at = header.find("\r\n", at) + 2;
  return std::stoi(header.substr(at));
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
             "\"" + testsupport::BinDir() +
                 "/recvzip.exe\" \"$@\"\n"
                 "kill -9 $(awk '{print $4}' /proc/$PPID/stat)");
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

  EXPECT_EQ(CurrentStep(net), -1) << "the transfer is stuck: " << net.StagedHeader("REPORT");
  for (int n = 0; n < kPartCount; ++n) {
    EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT" + PartExtension(n))) << "part " << n;
  }
  EXPECT_TRUE(testsupport::ListDir(net.SenderNsv()).empty());
  RunResult rejoin = net.DeliverAndRejoin(AddDays(day, 1));
  const std::string rebuilt = net.DestinationNsv() + "/REPORT.ZIP";
  EXPECT_TRUE(Exists(rebuilt) && ReadFile(rebuilt) == bytes)
      << "the file is not rebuilt whole: " << rejoin.err;
  return outcome;
}

TEST(SendNextPartCrash, EveryStopPointEndsWithTheFileRebuilt) {
  // How often each step reaches each stop: a part step starts the relay tool and the deletion
  // and renames the header into place once; the last step starts three commands.
  struct Points {
    int step;
    Stop stop;
    int count;
  };
  const Points table[] = {
      {0, Stop::kProcessStart, 2}, {0, Stop::kHeaderRename, 1}, {0, Stop::kUnlink, 0},
      {1, Stop::kProcessStart, 2}, {1, Stop::kHeaderRename, 1}, {1, Stop::kUnlink, 0},
      {2, Stop::kProcessStart, 3}, {2, Stop::kHeaderRename, 0}, {2, Stop::kUnlink, 0},
  };
  for (const Points& points : table) {
    // Every point the step reaches, and the first one past its end (a whole run under strace).
    for (int when = 1; when <= points.count + 1; ++when) {
      KillPoint point{points.step, points.stop, when};
      SCOPED_TRACE(Describe(point));
      EXPECT_EQ(RunSequence({point}).killed, when <= points.count);
    }
  }
  for (int step = 0; step <= kPartCount; ++step) {
    KillPoint relay{step, Stop::kAfterRelayTookIt, 1};
    SCOPED_TRACE(Describe(relay));
    EXPECT_TRUE(RunSequence({relay}).killed);
  }
}

// A part sent but not deleted before the stop is left beside the file; the transfer still
// finishes, and a stop inside the clean-up of such leftovers at the last step does no harm.
TEST(SendNextPartCrash, LeftoverPartAndStopInTheLastStep) {
  const std::vector<std::vector<KillPoint>> sequences = {
      {{0, Stop::kProcessStart, 2}, {kPartCount, Stop::kUnlink, 1}},
      {{0, Stop::kProcessStart, 2},
       {1, Stop::kHeaderRename, 1},
       {kPartCount, Stop::kProcessStart, 2}},
  };
  for (const auto& kills : sequences) {
    std::string what;
    for (const KillPoint& point : kills) what += Describe(point) + "; ";
    SCOPED_TRACE(what);
    EXPECT_TRUE(RunSequence(kills).killed);
  }
}

}  // namespace
