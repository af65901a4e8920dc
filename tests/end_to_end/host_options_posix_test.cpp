// The host's conventions of the stand-in tools: "--help" alone writes the usage text and
// "--version" alone one line, both on standard output with exit status 0; beside other words
// they keep the tool's own meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

struct Tool {
  const char* program;
  const char* usageStart;  // how its usage text begins
  const char* lineEnd;     // of the version line
};

const Tool kTools[] = {
    {"doscmd", "Usage: doscmd /c COMMAND-LINE", "\r\n"},
    {"split.exe", "Usage: split.exe (no words): asks \"Go on? (y/n)\"", "\r\n"},
    {"recvzip.exe", "Usage: Recvzip -nNODE FILE ", "\r\n"},
    {"relaynet", "relaynet: a simulated store-and-forward network", "\n"},
    {"parlowen-status", "Usage: parlowen-status (no words)", "\r\n"},
};

TEST(HostOptions, HelpAndVersionAloneAnswerOnStandardOutput) {
  for (const Tool& tool : kTools) {
    TempDir dir;
    RunOptions options;
    options.cwd = dir.Path();
    // Answers that would make split.exe cut a file, had it asked its questions.
    WriteFile(dir / "DATA.BIN", std::string(3000, 'x'));
    options.input = "y\n" + DosPath(dir / "DATA.BIN") + "\n1\n";

    RunResult help = testsupport::Run({tool.program, "--help"}, options);
    EXPECT_EQ(help.status, 0) << tool.program;
    EXPECT_EQ(help.out.rfind(tool.usageStart, 0), 0u) << tool.program << ": " << help.out;
    EXPECT_EQ(help.err, "") << tool.program;

    RunResult version = testsupport::Run({tool.program, "--version"}, options);
    EXPECT_EQ(version.status, 0) << tool.program;
    EXPECT_EQ(version.out, std::string(tool.program) + " " + PARLOWEN_VERSION + tool.lineEnd);
    EXPECT_EQ(version.err, "") << tool.program;

    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"DATA.BIN"}) << tool.program;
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
      {{"relaynet", "--help", "x"}, 1},            // not a command
      {{"doscmd", "/c", "--help"}, 1},             // a program that is not found
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunOptions options;
    options.cwd = dir.Path();
    RunResult run = testsupport::Run(c.argv, options);
    EXPECT_EQ(run.status, c.status) << c.argv[0] << " " << c.argv[1];
    EXPECT_EQ(run.out.find("Usage: "), std::string::npos) << c.argv[0] << ": " << run.out;
  }
}

}  // namespace
