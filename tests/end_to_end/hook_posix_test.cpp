// parlowen-binkd-hook's command line and its settings file: GNU --help and --version, wrong
// command lines, settings read as plain KEY=VALUE lines (never run as shell), each bad line named
// with its number both on standard error and in the hook's log, and the settings handed on to the
// runs. The runs themselves are stand-ins here (a PARLOWEN_BIN of two small scripts that write
// what they were given); binkp_test.cpp runs the hook with the real programs and binkd.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

std::string Hook() {
  return SourceDir() + "/scripts/parlowen-binkd-hook";
}

RunResult RunHook(const std::vector<std::string>& words, const std::string& cwd = "") {
  std::vector<std::string> argv = {Hook()};
  argv.insert(argv.end(), words.begin(), words.end());
  RunOptions options;
  options.cwd = cwd;
  // The caller's environment never stands in for a setting.
  SetVar(options.env, "NODE_DIR", "/nonexistent-from-the-environment");
  SetVar(options.env, "INBOUND", "/nonexistent-from-the-environment");
  return Run(argv, options);
}

TEST(HookCommandLine, HelpAndVersionOnStandardOutput) {
  RunResult help = RunHook({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: parlowen-binkd-hook SETTINGS\n", 0), 0u) << help.out;
  for (const char* part :
       {"PARLOWEN_BIN", "NODE_DIR", "INBOUND", "LOG", "RECVZIP", "WWIV_NET", "PARLOWEN_DRIVES",
        "PARLOWEN_LOG", "LOCK_WAIT", "Exit status:", ".parlowen.lock", "parlowen-check"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }

  RunResult version = RunHook({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "parlowen-binkd-hook (Parlowen) " PARLOWEN_VERSION
                         "\nCopyright (C) 2026 The Parlowen developers\n"
                         "License: MIT <https://opensource.org/licenses/MIT>\n");
}

TEST(HookCommandLine, WrongCommandLinesEndWithStatusTwoAndTheHint) {
  const std::string hint = "Try 'parlowen-binkd-hook --help' for more information.\n";
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--x"}, "parlowen-binkd-hook: unknown option '--x'\n"},
      {{"-h"}, "parlowen-binkd-hook: unknown option '-h'\n"},
      {{}, "parlowen-binkd-hook: no settings file given\n"},
      {{"a.conf", "b.conf"}, "parlowen-binkd-hook: one settings file only, not 2\n"},
      {{"--help", "a.conf"}, "parlowen-binkd-hook: --help takes nothing after it\n"},
  };
  for (const Case& c : cases) {
    RunResult ran = RunHook(c.words);
    EXPECT_EQ(ran.status, 2) << c.line;
    EXPECT_EQ(ran.out, "") << c.line;
    EXPECT_EQ(ran.err, c.line + hint);
  }
}

// A node directory with an inbound, and a PARLOWEN_BIN of stand-ins that write their words,
// current directory and environment into runs.txt, then end with the status the file
// "status-NAME" holds (0 without it).
class HookSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / "n7/IN");
    MakeDirs(dir_ / "bin");
    for (const char* name : {"parlowen", "recvzip.exe"}) {
      const std::string script =
          std::string("#!/bin/sh\n") + "echo \"" + name +
          " $*|$(pwd)|COMSPEC=$COMSPEC|RECVZIP=${RECVZIP-unset}|WWIV_NET=$WWIV_NET"
          "|PARLOWEN_DRIVES=${PARLOWEN_DRIVES-unset}|PARLOWEN_LOG=${PARLOWEN_LOG-unset}\" >> " +
          dir_.Path() + "/runs.txt\necho \"" + name + " says hello\"\nexit $(cat " + dir_.Path() +
          "/status-" + name + " 2>/dev/null || echo 0)\n";
      WriteFile(dir_ / ("bin/" + std::string(name)), script);
      ASSERT_EQ(testsupport::Run({"/bin/chmod", "+x", dir_ / ("bin/" + std::string(name))}).status,
                0);
    }
  }

  // The required lines, then the rest.
  std::string Settings(const std::string& rest) const {
    return "PARLOWEN_BIN=" + dir_.Path() + "/bin\nNODE_DIR=" + dir_.Path() +
           "/n7\nINBOUND=" + dir_.Path() + "/n7/IN\nLOG=" + Log() + "\n" + rest;
  }
  std::string Log() const { return dir_ / "hook.log"; }
  std::string Runs() const { return ReadFile(dir_ / "runs.txt"); }

  RunResult Hook(const std::string& settings) {
    WriteFile(dir_ / "hook.conf", settings);
    return RunHook({"hook.conf"}, dir_.Path());
  }

  TempDir dir_;
};

// Quotes, blanks, comments, CR LF line ends and backslashes as written: the values reach the
// runs unchanged, and an absent setting is not passed on.
TEST_F(HookSettings, PlainKeyValueLinesReachTheRuns) {
  RunResult ran = Hook(Settings(
      "\r\n# a comment\n   # an indented one\nRECVZIP=D:\\N7\\Recvzip.CFG\r\nWWIV_NET='2'\n"
      "  PARLOWEN_DRIVES=\"C=/;D=/srv/bbs dir\"  \nPARLOWEN_LOG=$HOME/p.log\n"));
  ASSERT_EQ(ran.status, 0) << ran.err << ReadFile(Log());
  EXPECT_EQ(ran.err, "");
  const std::string tail = "|" + dir_.Path() + "/n7|COMSPEC=" + dir_.Path() +
                           "/bin/doscmd|RECVZIP=D:\\N7\\Recvzip.CFG|WWIV_NET=2"
                           "|PARLOWEN_DRIVES=C=/;D=/srv/bbs dir|PARLOWEN_LOG=$HOME/p.log\n";
  EXPECT_EQ(Runs(), "recvzip.exe -i " + dir_.Path() + "/n7/IN" + tail + "parlowen -r" + tail);
  const std::string log = ReadFile(Log());
  EXPECT_NE(log.find(" recvzip.exe says hello\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" parlowen -r ended with exit status 0\n"), std::string::npos) << log;

  ASSERT_EQ(testsupport::Run({"/bin/rm", dir_ / "runs.txt"}).status, 0);
  ran = Hook(Settings(""));
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(Runs().find("|RECVZIP=unset|WWIV_NET=0|PARLOWEN_DRIVES=unset|PARLOWEN_LOG=unset\n"),
            std::string::npos)
      << Runs();
}

// Each wrong settings file: its line on standard error and, stamped, in the log; the pointer to
// parlowen-check; exit status 1; nothing run.
TEST_F(HookSettings, EachBadLineIsNamedOnStandardErrorAndInTheLog) {
  struct Case {
    std::string settings;
    std::vector<std::string> lines;
  };
  const std::string n7 = dir_ / "n7";
  const std::vector<Case> cases = {
      {Settings("\nRECVZIP D:\\N7\\Recvzip.CFG\n"),
       {"hook.conf, line 6: not a KEY=VALUE line: RECVZIP D:\\N7\\Recvzip.CFG"}},
      {Settings("# fine\nRECV_ZIP=x\n"), {"hook.conf, line 6: unknown setting RECV_ZIP"}},
      {Settings("RECVZIP='D:\\N7\\Recvzip.CFG\n"),
       {"hook.conf, line 5: the quote that opens the value of RECVZIP is not closed"}},
      {Settings("LOCK_WAIT=5m\n"),
       {"hook.conf, line 5: LOCK_WAIT=5m is not a number of seconds from 0 to 3600"}},
      // No INBOUND: both missing settings and the line after the blank one, at once.
      {"PARLOWEN_BIN=" + dir_.Path() + "/bin\nLOG=" + Log() + "\n\nWWIV_NET 0\n",
       {"hook.conf, line 4: not a KEY=VALUE line: WWIV_NET 0",
        "hook.conf: no NODE_DIR setting (a line NODE_DIR=...)",
        "hook.conf: no INBOUND setting (a line INBOUND=...)"}},
      {"PARLOWEN_BIN=" + dir_.Path() + "/bin\nNODE_DIR=" + n7 + "\nINBOUND=" + n7 +
           "/INBOUND\nLOG=" + Log() + "\n",
       {"hook.conf, line 3: binkd's inbound " + n7 + "/INBOUND does not exist"}},
      {"PARLOWEN_BIN=/usr\nNODE_DIR=" + n7 + "\nINBOUND=" + n7 + "/IN\nLOG=" + Log() + "\n",
       {"hook.conf, line 1: /usr does not hold the programs parlowen and recvzip.exe"}},
  };
  for (const Case& c : cases) {
    WriteFile(Log(), "");
    RunResult ran = Hook(c.settings);
    EXPECT_EQ(ran.status, 1) << c.settings;
    EXPECT_EQ(ran.out, "");
    const std::string log = ReadFile(Log());
    for (const std::string& line : c.lines) {
      EXPECT_NE(ran.err.find("parlowen-binkd-hook: " + line), std::string::npos) << line << "\n"
                                                                                 << ran.err;
      EXPECT_NE(log.find(" parlowen-binkd-hook: " + line), std::string::npos) << line << "\n"
                                                                              << log;
    }
    EXPECT_NE(ran.err.find("run parlowen-check in "), std::string::npos) << ran.err;
    EXPECT_NE(log.find("run parlowen-check in "), std::string::npos) << log;
    EXPECT_FALSE(Exists(dir_ / "runs.txt")) << c.settings;
  }
}

// Without a log to write, the failures still reach standard error.
TEST_F(HookSettings, NoLogOrNoSettingsFileIsSaidOnStandardError) {
  RunResult ran = Hook("PARLOWEN_BIN=" + dir_.Path() + "/bin\nNODE_DIR=" + dir_.Path() +
                       "/n7\nINBOUND=" + dir_.Path() + "/n7/IN\nLOG=" + dir_.Path() +
                       "/no/such/dir/hook.log\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("hook.conf, line 4: cannot write the log " + dir_.Path() +
                         "/no/such/dir/hook.log\n"),
            std::string::npos)
      << ran.err;

  ran = RunHook({dir_ / "missing.conf"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "parlowen-binkd-hook: cannot read the settings file " + dir_.Path() +
                         "/missing.conf\n");
  EXPECT_FALSE(Exists(dir_ / "runs.txt"));
}

// A failed run: its status is the hook's, and the log points to parlowen-check.
TEST_F(HookSettings, AFailedRunPointsToTheCheck) {
  WriteFile(dir_ / "status-parlowen", "1\n");
  RunResult ran = Hook(Settings(""));
  EXPECT_EQ(ran.status, 1);
  const std::string hint = "parlowen-binkd-hook: run parlowen-check in " + dir_.Path() +
                           "/n7 with these settings (hook.conf)\n";
  EXPECT_NE(ran.err.find(hint), std::string::npos) << ran.err;
  const std::string log = ReadFile(Log());
  EXPECT_NE(log.find(" parlowen -r ended with exit status 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" " + hint), std::string::npos) << log;

  WriteFile(dir_ / "status-parlowen", "0\n");
  WriteFile(dir_ / "status-recvzip.exe", "3\n");
  ran = Hook(Settings(""));
  EXPECT_EQ(ran.status, 3);
}

// The log in the layout of Parlowen's own, "M DD Mon HH:MM:SS [PID] -r TEXT": the hook's start
// and end ('='), the console lines of its runs ('-'), its own lines ('!'), all of one process.
TEST_F(HookSettings, TheLogHasTheLayoutOfParlowensOwn) {
  WriteFile(dir_ / "status-parlowen", "1\n");
  ASSERT_EQ(Hook(Settings("")).status, 1);
  struct Line {
    char kind;
    std::string pid;
    std::string text;
  };
  std::vector<Line> lines;
  std::istringstream log(ReadFile(Log()));
  for (std::string line; std::getline(log, line);) {
    // "M " + "DD Mon HH:MM:SS" (15) + " [" ... "] -r " + TEXT.
    const size_t close = line.find("] -r ");
    ASSERT_TRUE(line.size() > 19 && line[1] == ' ' && line.substr(17, 2) == " [" &&
                close != std::string::npos && line[4] == ' ' && line[8] == ' ' && line[11] == ':' &&
                line[14] == ':')
        << line;
    lines.push_back({line[0], line.substr(19, close - 19), line.substr(close + 5)});
  }
  ASSERT_GE(lines.size(), 4u);
  const std::string start = "start: parlowen-binkd-hook 0.1: parlowen-binkd-hook hook.conf in ";
  EXPECT_EQ(lines.front().kind, '=');
  EXPECT_EQ(lines.front().text, start + dir_.Path() + "/n7");
  EXPECT_EQ(lines.back().kind, '=');
  EXPECT_EQ(lines.back().text, "end: exit status 1");
  for (const Line& line : lines) {
    EXPECT_EQ(line.pid, lines.front().pid) << line.text;
    const bool own = line.text.starts_with("parlowen-binkd-hook: ");
    if (line.kind != '=') {
      EXPECT_EQ(line.kind, own ? '!' : '-') << line.text;
    }
  }
  const auto has = [&](char kind, const std::string& text) {
    for (const Line& line : lines) {
      if (line.kind == kind && line.text == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(has('-', "recvzip.exe says hello"));
  EXPECT_TRUE(has('-', "parlowen -r ended with exit status 1"));
  EXPECT_TRUE(has('!', "parlowen-binkd-hook: run parlowen-check in " + dir_.Path() +
                           "/n7 with these settings (hook.conf)"));
}

}  // namespace
