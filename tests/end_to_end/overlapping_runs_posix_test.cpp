// Runs of parlowen that overlap at one node, as after sessions that overlap: one run at a time
// holds the node's NSV directory. A second run waits for it a bounded time and then ends,
// touching nothing; a run that is killed leaves the node unlocked. Node 1 sends BIG.ZIP, seven
// parts, to node 7.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::Exists;
using testsupport::ListDir;
using testsupport::Network;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// How often the two runs are started together. Without the lock the file was lost in the first
// trial of every run of this test, also on a loaded machine; ten leave no room for luck.
constexpr int kTrials = 10;

// Waits up to `seconds` for a file to appear.
bool WaitForFile(const std::string& path, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!Exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class OverlappingRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.AddNode(1);
    net_.AddNode(7);
    bytes_ = testsupport::RandomBytes(200000, 21);
    WriteFile(net_.NodeDir(1) + "/BIG.ZIP", bytes_);
    const RunResult sent = net_.Parlowen(1, {"-s", "7", "BIG.ZIP"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_EQ(net_.Deliver().status, 0);
    for (const auto& name : ListDir(Nsv())) arrived_[name] = ReadFile(Nsv() + "/" + name);
    ASSERT_EQ(arrived_.size(), 8u);
  }

  std::string Nsv() const { return net_.NsvDir(7); }
  std::string NsvDos() const { return testsupport::Upper(testsupport::DosPath(Nsv())) + "\\"; }

  // NsvDir as the delivery left it: the header and the seven parts.
  void PutArrivals() const {
    std::filesystem::remove_all(Nsv());
    testsupport::MakeDirs(Nsv());
    for (const auto& [name, content] : arrived_) WriteFile(Nsv() + "/" + name, content);
  }

  bool JoinedWhole() const {
    return ListDir(Nsv()) == Lines{"BIG.ZIP"} && ReadFile(Nsv() + "/BIG.ZIP") == bytes_;
  }

  // Shell text run at node 7 by /bin/sh, waited for.
  RunResult Shell(const std::string& script) const {
    return testsupport::Run({"/bin/sh", "-c", script}, net_.OptionsFor(7));
  }

  // Starts `parlowen -r` at node 7 with an interpreter that holds its first command until the
  // file "release" appears in the side directory (30 s at most): the run then holds the node.
  // "held" there gives the pids of the run and of the held interpreter; "holder.status" the
  // run's exit status once it has ended.
  void StartHolder() {
    const std::string script = side_ / "hold.sh";
    WriteFile(script, "#!/bin/sh\necho \"$PPID $$\" > " + side_ / "held.tmp" + "\nmv " +
                          side_ / "held.tmp" + " " + side_ / "held" + "\ni=0\nwhile [ ! -e " +
                          side_ / "release" +
                          " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexec \"" +
                          testsupport::BinDir() + "/doscmd\" \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const RunResult started =
        Shell("(COMSPEC=" + script + " parlowen -r >/dev/null 2>" + side_ / "holder.err" +
              "; echo $? > " + side_ / "status.tmp" + "; mv " + side_ / "status.tmp " +
              side_ / "holder.status" + ") </dev/null >/dev/null 2>&1 &");
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_TRUE(WaitForFile(side_ / "held", 30)) << "the holding run did not start its command";
  }

  // Lets the holding run go on and waits for its end (30 s at most); gives its exit status.
  int ReleaseHolder() const {
    WriteFile(side_ / "release", "");
    if (!WaitForFile(side_ / "holder.status", 30)) return -1;
    return std::stoi(ReadFile(side_ / "holder.status"));
  }

  // The options of a second run at node 7 that waits `seconds` for the lock and records its
  // commands.
  RunOptions SecondRun(const std::string& seconds) const {
    RunOptions options = net_.OptionsFor(7);
    testsupport::SetVar(options.env, "PARLOWEN_LOCK_WAIT", seconds);
    testsupport::RecordCommands(options.env, side_ / "second.log");
    return options;
  }

  Network net_;
  TempDir side_;
  std::string bytes_;
  std::map<std::string, std::string> arrived_;
};

// `parlowen -r & parlowen -r & wait`: one run joins the file, the other finds nothing left to
// do, and the file is whole every time.
TEST_F(OverlappingRuns, TwoReceiveRunsAtOnceJoinTheFileOnce) {
  for (int trial = 1; trial <= kTrials && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    PutArrivals();
    const std::string a = side_ / "a.err";
    const std::string b = side_ / "b.err";
    const RunResult both = Shell("parlowen -r 2>" + a + " & p1=$!; parlowen -r 2>" + b +
                                 " & p2=$!; wait $p1; s1=$?; wait $p2; s2=$?; exit $((s1 + s2))");
    const std::string first = ReadFile(a);
    const std::string second = ReadFile(b);
    EXPECT_EQ(both.status, 0) << first << second;
    EXPECT_TRUE(JoinedWhole()) << "NsvDir holds " << ListDir(Nsv()).size() << " files\n"
                               << first << second;
    const std::string joined = "File Name is BIG.ZIP\r\n";
    const std::string nothing = "Checking For Recieved File(s)...NOT FOUND.\r\n";
    EXPECT_TRUE((first.ends_with(joined) && second.ends_with(nothing)) ||
                (first.ends_with(nothing) && second.ends_with(joined)))
        << first << second;
  }
}

// While a run holds the node, a run of every mode waits for the time allowed and then ends with
// one line naming the directory and exit status 1: no command, no file written.
TEST_F(OverlappingRuns, ASecondRunOfAnyModeGivesUpAfterItsWaitTouchingNothing) {
  PutArrivals();
  WriteFile(net_.NodeDir(7) + "/OTHER.ZIP", testsupport::RandomBytes(40000, 22));
  StartHolder();
  for (const Lines& words :
       {Lines{"-r"}, Lines{"-s", "1", "OTHER.ZIP"}, Lines{"-p", "1", "OTHER.ZIP"}}) {
    SCOPED_TRACE(words[0]);
    const auto before = testsupport::Snapshot(net_.Root());
    const auto start = std::chrono::steady_clock::now();
    Lines argv = {"parlowen"};
    argv.insert(argv.end(), words.begin(), words.end());
    const RunResult second = testsupport::Run(argv, SecondRun("1"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_TRUE(second.err.ends_with(NsvDos() +
                                     " is in use by another run of Parlowen (waited 1 s): "
                                     "nothing was done.\r\n"))
        << second.err;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_TRUE(testsupport::RecordedCommands(side_ / "second.log").empty());
    EXPECT_EQ(testsupport::Snapshot(net_.Root()), before);
  }
  EXPECT_EQ(ReleaseHolder(), 0) << ReadFile(side_ / "holder.err");
  EXPECT_TRUE(JoinedWhole()) << ReadFile(side_ / "holder.err");
}

// A run that waits goes on as soon as the other ends, and sees what that run left.
TEST_F(OverlappingRuns, AWaitingRunGoesOnWhenTheOtherEnds) {
  PutArrivals();
  StartHolder();
  const RunResult started = Shell("(PARLOWEN_LOCK_WAIT=30 parlowen -r 2>" + side_ / "second.err" +
                                  "; echo $? > " + side_ / "s.tmp" + "; mv " + side_ / "s.tmp " +
                                  side_ / "second.status" + ") </dev/null >/dev/null 2>&1 &");
  ASSERT_EQ(started.status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(Exists(side_ / "second.status"))
      << "the second run did not wait: " << ReadFile(side_ / "second.err");
  EXPECT_EQ(ReleaseHolder(), 0) << ReadFile(side_ / "holder.err");
  ASSERT_TRUE(WaitForFile(side_ / "second.status", 30));
  EXPECT_EQ(ReadFile(side_ / "second.status"), "0\n");
  EXPECT_TRUE(
      ReadFile(side_ / "second.err").ends_with("Checking For Recieved File(s)...NOT FOUND.\r\n"))
      << ReadFile(side_ / "second.err");
  EXPECT_TRUE(JoinedWhole());
}

// The system releases the lock of a run that is killed: the next run goes ahead at once, joins
// the file, and leaves nothing of the lock behind.
TEST_F(OverlappingRuns, AKilledRunLeavesTheNodeUnlocked) {
  PutArrivals();
  StartHolder();
  const std::string held = ReadFile(side_ / "held");
  const pid_t run = static_cast<pid_t>(std::stol(held));
  const pid_t interpreter = static_cast<pid_t>(std::stol(held.substr(held.find(' ') + 1)));
  ASSERT_EQ(kill(run, SIGKILL), 0);
  ASSERT_EQ(kill(interpreter, SIGKILL), 0);
  ASSERT_TRUE(WaitForFile(side_ / "holder.status", 30));
  EXPECT_EQ(ReadFile(side_ / "holder.status"), "137\n");

  const RunResult next = testsupport::Run({"parlowen", "-r"}, SecondRun("1"));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(next.err.ends_with("File Name is BIG.ZIP\r\n")) << next.err;
  EXPECT_TRUE(JoinedWhole());
}

}  // namespace
