// Running outside commands: the interpreter COMSPEC names gets the tail whole, as its one
// argument, in the program's current directory; a failed start is a DOS code, never a crash.
#include "relay/run_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/run_state.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;

class RunCommandTest : public ::testing::Test {
 protected:
  // An interpreter that writes its argument count and its first argument, relative to the
  // current directory, and ends with the given status.
  std::string Interpreter(const std::string& name, int status) {
    const std::string path = dir_ / name;
    testsupport::WriteFile(path, "#!/bin/sh\nprintf '%s' \"$#\" > argc.txt\nprintf '%s' \"$1\" > " +
                                     name + ".txt\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }

  // Runs the tail and gives what the run wrote to the console.
  std::string Run(const Joined& tail) {
    testing::internal::CaptureStderr();
    RunCommand(tail);
    return testing::internal::GetCapturedStderr();
  }

  testsupport::TempDir dir_;
  testsupport::SavedVariables savedComspec_{{"COMSPEC"}};
  testsupport::InDirectory inDir_{dir_.Path()};
};

TEST_F(RunCommandTest, FailedStartIsDosCodeTwoAndNothingWritten) {
  const std::optional<std::string> comspecs[] = {std::nullopt, std::string(""),
                                                 dir_ / "no-such-interpreter"};
  for (const auto& comspec : comspecs) {
    SCOPED_TRACE(comspec ? "COMSPEC=\"" + *comspec + "\"" : "COMSPEC absent");
    if (comspec) {
      setenv("COMSPEC", comspec->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    RunState.DosStatus = 0;
    CommandExitStatus = 0;
    EXPECT_EQ(Run("/c Recvzip -n7 REPORT.HDR>NUL"), "");
    EXPECT_EQ(RunState.DosStatus, 2);
    EXPECT_EQ(CommandExitStatus, -1);
    EXPECT_FALSE(CommandSucceeded());
  }
}

TEST_F(RunCommandTest, LongestTailReachesTheInterpreterWholeAsOneArgument) {
  setenv("COMSPEC", Interpreter("cmd", 0).c_str(), 1);
  // As long as the longest tail the program builds: 104 characters, with blanks,
  // backslashes, ">" and "?" that must reach the interpreter untouched.
  const std::string dirPart = "C:\\" + std::string(64, 'D') + "\\";
  const std::string tail = "/c Recvzip -n123456 " + dirPart + "FILENAME.0?\?>NUL";
  ASSERT_EQ(tail.size(), 104u);
  Joined joined;
  joined.Assign(tail.data(), static_cast<int>(tail.size()));

  RunState.DosStatus = 9;
  EXPECT_EQ(Run(joined), "");
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(ReadFile(dir_ / "argc.txt"), "1");
  EXPECT_EQ(ReadFile(dir_ / "cmd.txt"), tail);
  EXPECT_EQ(CommandExitStatus, 0);
  EXPECT_TRUE(CommandSucceeded());
}

TEST_F(RunCommandTest, InterpreterExitStatusIsKeptBesideDosStatus) {
  setenv("COMSPEC", Interpreter("cmd", 7).c_str(), 1);
  Run("/c Split <SEND.HDR>NUL");
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(CommandExitStatus, 7);
  EXPECT_FALSE(CommandSucceeded());
}

TEST_F(RunCommandTest, ComspecIsLookedUpForEveryCommand) {
  setenv("COMSPEC", Interpreter("first", 0).c_str(), 1);
  Run("/c del A>NUL");
  setenv("COMSPEC", Interpreter("second", 3).c_str(), 1);
  Run("/c del B>NUL");
  EXPECT_EQ(ReadFile(dir_ / "first.txt"), "/c del A>NUL");
  EXPECT_EQ(ReadFile(dir_ / "second.txt"), "/c del B>NUL");
  EXPECT_EQ(CommandExitStatus, 3);
}

TEST_F(RunCommandTest, OnlyTheFirst79CharactersOfComspecCount) {
  // An interpreter whose path is exactly 79 characters; COMSPEC holds more after it.
  const std::string name = std::string(79 - dir_.Path().size() - 1, 'c');
  const std::string path = Interpreter(name, 0);
  ASSERT_EQ(path.size(), 79u);
  setenv("COMSPEC", (path + "-not-part-of-it").c_str(), 1);
  Run("/c copy X.0?\?/b Y>NUL");
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_EQ(ReadFile(path + ".txt"), "/c copy X.0?\?/b Y>NUL");
}

TEST_F(RunCommandTest, RealInterpreterRunsACommandInTheCurrentDirectory) {
  setenv("COMSPEC", (testsupport::BinDir() + "/doscmd").c_str(), 1);
  testsupport::WriteFile(dir_ / "OLD.TMP", "x");
  Run("/c Del OLD.TMP>NUL");
  EXPECT_EQ(RunState.DosStatus, 0);
  EXPECT_TRUE(CommandSucceeded());
  EXPECT_FALSE(testsupport::Exists(dir_ / "OLD.TMP"));
}

}  // namespace
