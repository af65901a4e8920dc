// The host's conventions of every program: "--help" alone writes the whole help on standard
// output and "--version" alone the version, copyright and licence lines, both with exit status
// 0 and nothing on the console; an option the tool does not know is refused with the usual two
// lines and exit status 2; beside other words the words keep the program's own meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

struct Program {
  const char* name;
  const char* helpStart;               // how its help begins
  const char* lineEnd;                 // of its help
  std::vector<std::string> helpNames;  // what the help must name besides its sections
};

const std::vector<std::string> kSections = {"Environment:", "Exit status:", "The guide: man "};

const Program kPrograms[] = {
    {"parlowen",
     "Usage: parlowen -r\r\n  or:  parlowen -s NODE FILE\r\n  or:  parlowen -p NODE FILE\r\n",
     "\r\n",
     {"COMSPEC", "PATH", "RECVZIP", "WWIV_NET", "PARLOWEN_DRIVES", "PARLOWEN_LOCK_WAIT",
      "PARLOWEN_LOG", "Files:", "Recvzip.CFG", "NAME.STG", ".parlowen-lock", "255",
      "/usr/share/doc/parlowen/", "share/doc/parlowen/ under the prefix",
      "Carry one file of up to 3072000 bytes", "at most 100 parts of 30720 bytes"}},
    {"doscmd", "Usage: doscmd /c COMMAND-LINE\r\n", "\r\n", {"PATH", "PARLOWEN_DRIVES", "copy"}},
    {"split.exe",
     "Usage: split.exe (no words)\r\n",
     "\r\n",
     {"PARLOWEN_DRIVES", "Files:", "Go on? (y/n)"}},
    {"parlowen-status",
     "Usage: parlowen-status (no words)\n",
     "\n",
     {"RECVZIP", "WWIV_NET", "PARLOWEN_DRIVES", "Files:"}},
    {"parlowen-resend",
     "Usage: parlowen-resend NODE FILE [PARTS] [--header] [--check CRC]\n",
     "\n",
     {"COMSPEC", "PATH", "RECVZIP", "WWIV_NET", "PARLOWEN_DRIVES", "Files:", "--header",
      "--check"}},
};

const std::string kVersionTail = std::string(" ") + PARLOWEN_VERSION +
                                 "\r\nCopyright (C) 2026 The Parlowen developers\r\n"
                                 "License: MIT <https://opensource.org/licenses/MIT>\r\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// In a directory holding answers that would make split.exe cut a file, had it asked its
// questions: an answer to an option leaves the directory as it was.
RunResult RunIn(const TempDir& dir, const std::vector<std::string>& argv) {
  RunOptions options;
  options.cwd = dir.Path();
  options.input = "y\n" + DosPath(dir / "DATA.BIN") + "\n1\n";
  return testsupport::Run(argv, options);
}

TEST(HostOptions, HelpAndVersionAloneAnswerOnStandardOutput) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    WriteFile(dir / "DATA.BIN", std::string(3000, 'x'));

    RunResult help = RunIn(dir, {program.name, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(program.helpStart, 0), 0u) << help.out;
    // Whole: well beyond one text of 255 characters, every line ended, nothing cut.
    EXPECT_GT(help.out.size(), 1000u);
    EXPECT_TRUE(help.out.ends_with("installed to." + std::string(program.lineEnd))) << help.out;
    for (const std::string& name : kSections) EXPECT_TRUE(Contains(help.out, name)) << name;
    for (const std::string& name : program.helpNames) EXPECT_TRUE(Contains(help.out, name)) << name;
    EXPECT_TRUE(Contains(help.out, std::string("--version") + " ")) << help.out;

    RunResult version = RunIn(dir, {program.name, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, program.name + kVersionTail);
    EXPECT_EQ(version.err, "");

    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"DATA.BIN"});
  }
}

// recvzip.exe and relaynet answer "--help" through their own usage texts, and "--version" as
// every program does.
TEST(HostOptions, TheRelayToolsAnswerHelpAndVersion) {
  for (const char* name : {"recvzip.exe", "relaynet"}) {
    TempDir dir;
    RunResult version = RunIn(dir, {name, "--version"});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + kVersionTail) << name;
    RunResult help = RunIn(dir, {name, "--help"});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_NE(help.out, "") << name;
  }
}

TEST(HostOptions, AnOptionAToolDoesNotKnowIsRefusedWithStatus2) {
  for (const char* name : {"doscmd", "split.exe", "parlowen-status", "parlowen-resend"}) {
    for (const char* option : {"--bogus", "--HELP", "--version=1"}) {
      TempDir dir;
      WriteFile(dir / "DATA.BIN", std::string(3000, 'x'));
      RunResult run = RunIn(dir, {name, option});
      EXPECT_EQ(run.status, 2) << name << " " << option;
      EXPECT_EQ(run.err, std::string(name) + ": unknown option '" + option + "'\r\nTry '" + name +
                             " --help' for more information.\r\n")
          << name;
      EXPECT_EQ(run.out, "") << name << " " << option;
      EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"DATA.BIN"}) << name;
    }
  }
}

TEST(HostOptions, BesideOtherWordsTheToolsKeepTheirMeaning) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {{"recvzip.exe", "--help", "FILE.ZIP"}, 1},  // a bad switch
      {{"recvzip.exe", "-n2", "--version"}, 1},    // a bad switch
      {{"relaynet", "--help", "x"}, 2},            // a command line it cannot take
      {{"doscmd", "/c", "--help"}, 1},             // a program that is not found
      {{"doscmd", "/c", "--bogus"}, 1},            // the same: after /c, a word is a command
      {{"parlowen-status", "-r"}, 1},              // a word it does not take
      {{"parlowen-status", "--help", "x"}, 1},     // the same
      {{"parlowen-resend", "--help", "x"}, 2},     // too few words
      {{"doscmd", "--version", "x"}, 1},           // no /c
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunOptions options;
    options.cwd = dir.Path();
    RunResult run = testsupport::Run(c.argv, options);
    EXPECT_EQ(run.status, c.status) << c.argv[0] << " " << c.argv[1];
    EXPECT_EQ(run.out.find("Usage: "), std::string::npos) << c.argv[0] << ": " << run.out;
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << c.argv[0] << ": " << run.err;
  }
}

}  // namespace
