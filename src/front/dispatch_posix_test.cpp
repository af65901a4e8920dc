// The command-line front end as the operator meets it: the usage screen, "Invalid Parameters!",
// the hand-over line of the receive mode, the cleared screen on a terminal, and the send
// arguments taken into RunState.
#include "front/dispatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kBanner = "Parlowen Version .1    Tarn #1 @7653";

const std::string kUsage = CrLf(testsupport::UsageScreenLines());

std::string ArgsText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

class CommandLine : public ::testing::Test {
 protected:
  testsupport::RunResult RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "parlowen");
    RunOptions options;
    options.cwd = dir_.Path();
    return testsupport::Run(args, options);
  }
  TempDir dir_;
};

TEST_F(CommandLine, AWrongNumberOfWordsShowsTheUsageScreen) {
  std::vector<std::vector<std::string>> cases = {
      {},           {"-s", "1234"}, {"-s", "1", "FILE.ZIP", "extra"}, {"-r", "a", "b", "c", "d"},
      {"-s 1234"},   // the words of the command line, not the arguments, count
      {"-s\t1234"},  // a tab separates words too
      {" ", "\t"},
  };
  for (const auto& args : cases) {
    auto result = RunWith(args);
    EXPECT_EQ(result.err, kUsage) << ArgsText(args);
    EXPECT_EQ(result.out, "") << ArgsText(args);
    EXPECT_EQ(result.status, 0) << ArgsText(args);
  }
}

TEST_F(CommandLine, AnyOtherSwitchIsRefusedAfterTheBanner) {
  std::vector<std::vector<std::string>> cases = {
      {"-R"},
      {"/r"},
      {"-rr"},
      {"-s"},
      {"-p"},
      {"-send"},
      {"-r", "1", "FILE.ZIP"},
      {"-S", "1", "FILE.ZIP"},
      {"-send", "1", "FILE.ZIP"},
      {"-P", "1", "FILE.ZIP"},
      // The host's options only as the one word, spelled exactly so.
      {"--HELP"},
      {"--Version"},
      {"-help"},
      {"--versions"},
      {"--help", "1", "FILE.ZIP"},
      {"--version", "1", "FILE.ZIP"},
      // Any other option is a first word that is not a switch.
      {"--bogus"},
      {"--log"},
  };
  for (const auto& args : cases) {
    auto result = RunWith(args);
    EXPECT_EQ(result.err, CrLf({kBanner, "", "Invalid Parameters!"})) << ArgsText(args);
    EXPECT_EQ(result.out, "") << ArgsText(args);
    EXPECT_EQ(result.status, 0) << ArgsText(args);
  }
}

// "--help" and "--version": on standard output; the screen is neither cleared nor written, and
// no log is kept of them.
TEST_F(CommandLine, HelpAndVersionAnswerOnStandardOutputAlone) {
  RunOptions options;
  options.cwd = dir_.Path();
  testsupport::SetVar(options.env, "PARLOWEN_LOG", dir_ / "parlowen.log");
  auto version = testsupport::Run({"parlowen", "--version"}, options);
  EXPECT_EQ(version.out, std::string("parlowen ") + PARLOWEN_VERSION +
                             "\r\nCopyright (C) 2026 The Parlowen developers\r\n"
                             "License: MIT <https://opensource.org/licenses/MIT>\r\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.status, 0);
  auto help = testsupport::Run({"parlowen", "--help"}, options);
  EXPECT_EQ(help.out.rfind("Usage: parlowen -r\r\n", 0), 0u) << help.out;
  EXPECT_EQ(help.out.find(kBanner), std::string::npos) << "the usage screen is not the help";
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(testsupport::Exists(dir_ / "parlowen.log"));
}

TEST_F(CommandLine, TheReceiveModeIsAnnouncedOnTheThirdLine) {
  auto result = RunWith({"-r"});
  std::string expected = CrLf({kBanner, "", "Recieving Mode Activated!"});
  EXPECT_EQ(result.err.substr(0, expected.size()), expected);
}

// Each console line is one write of its text and one of its line end (an empty text makes no
// system call).
TEST_F(CommandLine, EachLineIsWrittenAsItsTextAndThenItsLineEnd) {
  std::string log = dir_ / "writes.log";
  RunOptions options;
  options.cwd = dir_.Path();
  options.prefix = {"strace", "-qq", "-s", "100", "-e", "trace=write", "-o", log};
  auto result = testsupport::Run({"parlowen", "-R"}, options);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> writes;
  std::string all = testsupport::ReadFile(log);
  for (size_t at = all.find("write(2, "); at != std::string::npos;
       at = all.find("write(2, ", at + 1)) {
    writes.push_back(all.substr(at, all.find(')', at) - at + 1));
  }
  std::vector<std::string> expected = {
      "write(2, \"" + kBanner + "\", 36)",     "write(2, \"\\r\\n\", 2)", "write(2, \"\\r\\n\", 2)",
      "write(2, \"Invalid Parameters!\", 19)", "write(2, \"\\r\\n\", 2)",
  };
  EXPECT_EQ(writes, expected) << all;
}

// Runs the program with the word (none: nullptr) on a pseudo-terminal in raw mode and gives all
// it wrote there, standard output and standard error alike.
std::string OutputOnATerminal(const char* word = nullptr) {
  struct termios raw = {};
  cfmakeraw(&raw);
  int master = -1;
  pid_t child = forkpty(&master, nullptr, &raw, nullptr);
  if (child == 0) {
    std::string program = testsupport::BinDir() + "/parlowen";
    execl(program.c_str(), program.c_str(), word, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has gone and closed its side
    }
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return output;
}

TEST(Terminal, TheScreenIsClearedBeforeTheBanner) {
  EXPECT_EQ(OutputOnATerminal(), "\x1b[H\x1b[2J" + kUsage);
}

TEST(Terminal, HelpAndVersionLeaveTheScreenAsItIs) {
  for (const char* word : {"--help", "--version"}) {
    const std::string output = OutputOnATerminal(word);
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << word;
    EXPECT_EQ(output.rfind(word[2] == 'h' ? "Usage: parlowen" : "parlowen ", 0), 0u) << output;
  }
}

// The send arguments, taken in this process from a command line given to the DOS services.
class SendArguments : public ::testing::Test {
 protected:
  void TakeFrom(std::vector<std::string> words) {
    words_ = std::move(words);
    words_.insert(words_.begin(), "parlowen");
    argv_.clear();
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    DosStartUp(static_cast<int>(words_.size()), argv_.data());
    TakeSendArguments();
  }
  std::string FileName() const {
    return std::string(RunState.FileName.Data(), static_cast<size_t>(RunState.FileName.Length()));
  }
  std::string Node() const {
    return std::string(RunState.Node.Data(), static_cast<size_t>(RunState.Node.Length()));
  }
  TempDir dir_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

TEST_F(SendArguments, TakeTheNodeTheFileAndTheSizeOfTheFirstMatch) {
  WriteFile(dir_ / "b.zip", std::string(40000, 'b'));
  WriteFile(dir_ / "a.zip", std::string(123, 'a'));
  std::string file = DosPath(dir_ / "a.zip");
  TakeFrom({"-s", "1234567", file});
  EXPECT_EQ(Node(), "123456");
  EXPECT_EQ(FileName(), file);
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(RunState.FileSize, 123);

  // A wildcard takes the first matching entry.
  TakeFrom({"-p", "7", DosPath(dir_ / "?.ZIP")});
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(RunState.FileSize, 123);
  EXPECT_STREQ(RunState.Found.Name, "A.ZIP");
}

TEST_F(SendArguments, AFileNotFoundLeavesItsCodeAndTheSizeOfTheRecord) {
  RunState.Found.Size = 4321;
  TakeFrom({"-s", "1", DosPath(dir_ / "missing.zip")});
  EXPECT_EQ(RunState.DosStatus, 2);
  EXPECT_EQ(RunState.FileSize, 4321);
  TakeFrom({"-s", "1", DosPath(dir_ / "nodir/missing.zip")});
  EXPECT_EQ(RunState.DosStatus, 3);
}

TEST_F(SendArguments, TheFileWordIsCutTo79CharactersAndTheSearchUsesThem) {
  std::string file = DosPath(dir_ / std::string(60, 'x'));  // 16 + 60 = 76 characters
  WriteFile(dir_ / std::string(60, 'x') + "abc", "found by the cut name");
  std::string word = file + "abcdefghij";
  TakeFrom({"-s", "1", word});
  EXPECT_EQ(FileName(), word.substr(0, 79));
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(RunState.FileSize, 21);
}

TEST_F(SendArguments, ForwardSlashesInTheFileWordAreBackslashes) {
  testsupport::MakeDirs(dir_ / "sub");
  WriteFile(dir_ / "sub/data.zip", "12345");
  TakeFrom({"-s", "1", DosPath(dir_.Path()) + "/sub/data.zip"});
  EXPECT_EQ(FileName(), DosPath(dir_ / "sub/data.zip"));
  EXPECT_EQ(RunState.FileSize, 5);
}

}  // namespace
