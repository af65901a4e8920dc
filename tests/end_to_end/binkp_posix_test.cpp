// Parlowen over binkp: two nodes with real binkd daemons on loopback, the receiving node's hook
// run by binkd after each session, the sending node's daily run as cron would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "support/binkp_network.h"

namespace ts = testsupport;

namespace {

// The six lines of the notice for a file sent in `parts` parts.
std::vector<std::string> Notice(int parts, const std::string& name) {
  return {"Parlowen Version .1 Mail:->",
          "     You Have Recieved in " + std::to_string(parts) + " Part(s) the file " + name + ".",
          "  This file has come over your network from Node:-> Source-Ver.",
          "  Parlowen.EXE must be Installed Properly to Re-Join this File.",
          "  Parlowen Version .1 written by Tarn to run with RECVZIP",
          "  written by Quillfen."};
}

// Whether the log has a console line of a run (kind -) holding just the text.
bool HasStampedLine(const std::string& log, const std::string& text) {
  // The hook's log has the layout of Parlowen's own: "- DD Mon HH:MM:SS [PID] -r TEXT"; in the
  // shape, d is a digit and a a letter.
  const std::string shape = "- dd aaa dd:dd:dd [";
  auto fits = [&](const std::string& line) {
    if (line.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
      const char c = line[i];
      const bool digit = c >= '0' && c <= '9';
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (shape[i] == 'd' ? !digit : shape[i] == 'a' ? !letter : c != shape[i]) return false;
    }
    const size_t close = line.find("] -r ", shape.size());
    if (close == std::string::npos || close == shape.size()) return false;
    for (size_t i = shape.size(); i < close; ++i) {
      if (line[i] < '0' || line[i] > '9') return false;
    }
    return line.substr(close + 5) == text;
  };
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (fits(line)) return true;
  }
  return false;
}

// Whether a process is gone (or only a zombie waiting for its parent).
bool Gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::string status = ts::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = status.rfind(')');
  return close != std::string::npos && status.size() > close + 2 && status[close + 2] == 'Z';
}

bool AllGone(const std::vector<pid_t>& pids, std::chrono::seconds bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    bool gone = true;
    for (pid_t pid : pids) gone = gone && Gone(pid);
    if (gone) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Waits until the condition holds, up to the bound; whether it came to hold.
template <typename Condition>
bool Eventually(Condition holds, std::chrono::seconds bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether binkd is receiving a file into its temporary inbound: its data file (.dt) has bytes.
bool ReceivingIntoTempInbound(const std::string& dir) {
  for (const std::string& name : ts::FilesBelow(dir)) {
    if (EndsWith(name, ".dt") && !ts::ReadFile(dir + "/" + name).empty()) return true;
  }
  return false;
}

// Whether a flag of a session under way is in the outbound (binkd's .bsy or .csy).
bool SessionFlagIn(const std::string& outbound) {
  for (const std::string& name : ts::FilesBelow(outbound)) {
    if (EndsWith(name, ".bsy") || EndsWith(name, ".csy")) return true;
  }
  return false;
}

// What in binkd's temporary inbound is not binkd's own keeping of a file it did not receive
// whole. binkd keeps such a partial file for a later session to resume (or until it is old):
// its record NAME.hr, one line "FILE SIZE TIME ADDRESS", and its data so far in NAME.dt, no more
// than SIZE bytes; a record whose data never began (no .dt, or an empty one) it keeps as well.
// Only partial files of the transfer's own files (STEM.HDR, STEM.000 ...) are binkd's here.
std::vector<std::string> NotBinkdsPartialFiles(const std::string& dir, const std::string& stem) {
  std::vector<std::string> others;
  const std::vector<std::string> files = ts::FilesBelow(dir);
  auto has = [&](const std::string& name) {
    return std::find(files.begin(), files.end(), name) != files.end();
  };
  for (const std::string& name : files) {
    const std::string key = name.substr(0, name.size() - 3);
    bool binkds = false;
    if (EndsWith(name, ".hr")) {
      std::istringstream record(ts::ReadFile(dir + "/" + name));
      std::string file, time, address;
      long long size = -1;
      record >> file >> size >> time >> address;
      const long long data = has(key + ".dt") ? ts::ReadFile(dir + "/" + key + ".dt").size() : 0;
      binkds = file.rfind(stem + ".", 0) == 0 && size >= 0 && !address.empty() && data <= size;
    } else if (EndsWith(name, ".dt")) {
      binkds = has(key + ".hr");
    }
    if (!binkds) others.push_back(name);
  }
  return others;
}

class OverBinkp : public ::testing::Test {
 protected:
  void StartTwoNodes(const std::vector<std::string>& extraAtSender = {}) {
    net_.AddNode(1, extraAtSender);
    net_.AddNode(7);
    net_.Start(1);
    net_.Start(7);
  }

  // Nothing of the transfer is left anywhere but the joined file: no spool copy, no list or
  // flag in either outbound, no part or header in the NSV directories, and in the temporary
  // inbounds nothing but what binkd itself keeps of a file it received only in part. The
  // destination's receipt of the join goes back with the sender's next poll, whose hook takes
  // it: the sender's record then says the file was joined there.
  void ExpectNothingLeft(const std::string& joined) {
    const std::string stem = joined.substr(0, joined.find('.'));
    ts::RunResult back = net_.Poll(1, 7);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(ts::ReadFile(net_.Nsv(1) + "/.parlowen-sent").find(" 7 "), std::string::npos);
    EXPECT_NE(ts::ReadFile(net_.Nsv(1) + "/.parlowen-sent").find(" J "), std::string::npos)
        << ts::ReadFile(net_.Nsv(1) + "/.parlowen-sent") << ts::ReadFile(net_.HookLog(1));
    for (int node : {1, 7}) {
      SCOPED_TRACE("node " + std::to_string(node));
      EXPECT_EQ(ts::FilesBelow(net_.Spool(node)), std::vector<std::string>{});
      EXPECT_EQ(ts::FilesBelow(net_.Outbound(node)), std::vector<std::string>{});
      EXPECT_EQ(NotBinkdsPartialFiles(net_.TempInbound(node), stem), std::vector<std::string>{});
    }
    EXPECT_EQ(ts::FilesBelow(net_.Nsv(1)), std::vector<std::string>{});
    EXPECT_EQ(ts::FilesBelow(net_.Nsv(7)), std::vector<std::string>{joined});
  }

  ts::BinkpNetwork net_;
};

// -s of a file of 100 parts: after one poll node 7 has it joined, byte for byte, and its notice
// tossed into the netmail area as written; the hook's log has every line stamped.
TEST_F(OverBinkp, WholeSendOfAHundredPartsJoinsAndTheNoticeIsTossed) {
  StartTwoNodes();
  const std::string data = ts::RandomBytes(100 * 30720, 12);
  ts::WriteFile(net_.NodeDir(1) + "/BIG.ZIP", data);
  ts::RunResult sent = net_.Parlowen(1, {"-s", "7", "BIG.ZIP"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(ts::FilesBelow(net_.Spool(1) + "/7").size(), 101u);  // the header and the parts

  ts::RunResult polled = net_.Poll(7, 1);
  ASSERT_EQ(polled.status, 0) << polled.err << ts::ReadFile(net_.NodeDir(7) + "/binkd.log");
  ASSERT_TRUE(ts::Exists(net_.Nsv(7) + "/BIG.ZIP")) << ts::ReadFile(net_.HookLog(7));
  EXPECT_TRUE(ts::ReadFile(net_.Nsv(7) + "/BIG.ZIP") == data);
  ExpectNothingLeft("BIG.ZIP");

  const std::string log = ts::ReadFile(net_.HookLog(7));
  EXPECT_TRUE(HasStampedLine(log, "File Name is BIG.ZIP")) << log;
  EXPECT_EQ(log.find('\r'), std::string::npos);

  std::vector<std::vector<std::string>> messages = net_.TossNetmail(7);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Notice(100, "BIG.ZIP"));

  std::vector<pid_t> daemons = net_.DaemonIds();
  net_.StopAll();
  EXPECT_TRUE(AllGone(daemons, std::chrono::seconds(10)));
}

// -p of 3 parts: one step a day from the daily run, a poll after each; joined on the fourth day.
TEST_F(OverBinkp, StagedTransferOverFourDaysJoins) {
  StartTwoNodes();
  const std::string data = ts::RandomBytes(2 * 30720 + 999, 13);
  ts::WriteFile(net_.NodeDir(1) + "/MAP.ZIP", data);
  ts::RunResult staged = net_.Parlowen(1, {"-p", "7", "MAP.ZIP"}, ts::Faketime("2026-12-20"));
  ASSERT_EQ(staged.status, 1) << staged.err;  // the end of a successful set-up
  const char* days[] = {"2026-12-21", "2026-12-22", "2026-12-23", "2026-12-24"};
  for (const char* day : days) {
    SCOPED_TRACE(day);
    EXPECT_FALSE(ts::Exists(net_.Nsv(7) + "/MAP.ZIP"));
    ts::RunResult daily = net_.Hook(1, ts::Faketime(day));
    ASSERT_EQ(daily.status, 0) << ts::ReadFile(net_.HookLog(1));
    ts::RunResult polled = net_.Poll(7, 1);
    ASSERT_EQ(polled.status, 0) << polled.err;
  }
  ASSERT_TRUE(ts::Exists(net_.Nsv(7) + "/MAP.ZIP")) << ts::ReadFile(net_.HookLog(7));
  EXPECT_TRUE(ts::ReadFile(net_.Nsv(7) + "/MAP.ZIP") == data);
  ExpectNothingLeft("MAP.ZIP");
}

// The session breaks mid-file (the polling binkd is stopped with SIGTERM while it receives a
// part): for the sender the connection drops, the part stays listed in its spool; the receiver
// may keep the partial file in its temporary inbound. Once both ends have let go of the session
// the next poll completes the transfer and the file joins whole.
TEST_F(OverBinkp, ASessionKilledMidTransferEndsWholeAtTheNextPoll) {
  StartTwoNodes({"limit-rate all 400k *"});
  const std::string data = ts::RandomBytes(40 * 30720, 14);
  ts::WriteFile(net_.NodeDir(1) + "/SLOW.ZIP", data);
  ASSERT_EQ(net_.Parlowen(1, {"-s", "7", "SLOW.ZIP"}).status, 0);

  pid_t poll = net_.StartPoll(7, 1);
  const bool receiving = Eventually([&] { return ReceivingIntoTempInbound(net_.TempInbound(7)); },
                                    std::chrono::seconds(30));
  kill(-poll, SIGTERM);
  if (!Eventually([&] { return waitpid(poll, nullptr, WNOHANG) != 0; }, std::chrono::seconds(10))) {
    kill(-poll, SIGKILL);
    waitpid(poll, nullptr, 0);
  }
  ASSERT_TRUE(receiving) << ts::ReadFile(net_.NodeDir(7) + "/binkd.log");
  EXPECT_FALSE(ts::Exists(net_.Nsv(7) + "/SLOW.ZIP"));
  EXPECT_FALSE(ts::FilesBelow(net_.Spool(1)).empty());

  // The sender's end of the broken session may hold its busy flag a while (until it sees the
  // connection gone); a poll before that finds the node busy. Each poll waits for both ends'
  // flags to go; a poll that finds the node busy all the same is followed by another.
  for (int attempt = 0; attempt < 3 && !ts::Exists(net_.Nsv(7) + "/SLOW.ZIP"); ++attempt) {
    ASSERT_TRUE(Eventually(
        [&] { return !SessionFlagIn(net_.Outbound(1)) && !SessionFlagIn(net_.Outbound(7)); },
        std::chrono::seconds(30)))
        << ts::ReadFile(net_.NodeDir(1) + "/binkd.log");
    ts::RunResult polled = net_.Poll(7, 1);
    EXPECT_EQ(polled.status, 0) << polled.err;
  }
  ASSERT_TRUE(ts::Exists(net_.Nsv(7) + "/SLOW.ZIP"))
      << ts::ReadFile(net_.HookLog(7)) << ts::ReadFile(net_.NodeDir(7) + "/binkd.log");
  EXPECT_TRUE(ts::ReadFile(net_.Nsv(7) + "/SLOW.ZIP") == data);
  ExpectNothingLeft("SLOW.ZIP");
}

// Two sessions end at once: the hook runs one at a time per node. While another run holds the
// node's lock the hook waits its bounded time, then says so in the log and fails; once the lock
// is free it runs.
TEST_F(OverBinkp, TheHookRunsOneAtATimePerNode) {
  net_.AddNode(1);
  net_.AddNode(7);
  net_.WriteFiles();
  ts::WriteFile(net_.NodeDir(7) + "/hook.conf",
                ts::ReadFile(net_.NodeDir(7) + "/hook.conf") + "LOCK_WAIT=1\n");
  int lock = open((net_.NodeDir(7) + "/.parlowen.lock").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  ts::WriteFile(net_.Inbound(7) + "/NOTE.TXT", "arrived");
  ts::RunResult held = net_.Hook(7);
  EXPECT_NE(held.status, 0);
  EXPECT_TRUE(ts::Exists(net_.Inbound(7) + "/NOTE.TXT"));
  EXPECT_NE(ts::ReadFile(net_.HookLog(7)).find("another run of this node still holds"),
            std::string::npos);
  close(lock);
  ts::RunResult free = net_.Hook(7);
  EXPECT_EQ(free.status, 0) << ts::ReadFile(net_.HookLog(7));
  EXPECT_EQ(ts::ReadFile(net_.Nsv(7) + "/NOTE.TXT"), "arrived");
  EXPECT_NE(ts::ReadFile(net_.HookLog(7)).find(" Checking For Recieved File(s)...NOT FOUND.\n"),
            std::string::npos);
}

// A test process that dies with its daemons running (a failed assertion that aborts, a crash)
// takes them with it.
TEST(BinkpDaemons, DieWithTheTestProcess) {
  int ids[2];
  ASSERT_EQ(pipe(ids), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ids[0]);
    ts::BinkpNetwork net;
    net.AddNode(1);
    net.AddNode(7);
    net.Start(1);
    net.Start(7);
    std::vector<pid_t> daemons = net.DaemonIds();
    (void)!write(ids[1], daemons.data(), daemons.size() * sizeof(pid_t));
    abort();
  }
  close(ids[1]);
  pid_t daemons[2] = {0, 0};
  ssize_t got = read(ids[0], daemons, sizeof daemons);
  close(ids[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof daemons));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(AllGone({daemons[0], daemons[1]}, std::chrono::seconds(10)));
}

}  // namespace
