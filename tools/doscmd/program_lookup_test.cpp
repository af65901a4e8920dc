// Programs found and run by the built doscmd: lookup, arguments, redirections, exit statuses.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "support/doscmd_run.h"
#include "support/test_support.h"

namespace {

using doscmdtest::Doscmd;
using testsupport::BaseEnvironment;
using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::Environment;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::SetVar;
using testsupport::TempDir;
using testsupport::WriteFile;

// A program that names where it lies, echoes its arguments and its standard input, and ends
// with the status its first argument gives.
void WriteProbe(const std::string& path, const std::string& where, mode_t mode = 0755) {
  WriteFile(path, "#!/bin/sh\necho \"" + where + " $*\"\ncat\nexit ${1:-0}\n");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

Environment WithPath(const std::string& path) {
  Environment env = BaseEnvironment();
  SetVar(env, "PATH", path);
  return env;
}

TEST(ProgramLookup, FindsTheCurrentDirectoryFirstThenPathInAnyCase) {
  TempDir dir;
  MakeDirs(dir / "WORK");
  MakeDirs(dir / "BIN");
  WriteProbe(dir / "WORK/Probe.Exe", "work");
  WriteProbe(dir / "BIN/PROBE.COM", "bin");
  WriteProbe(dir / "BIN/other.bat", "other");
  Environment env = WithPath("/usr/bin:" + dir / "BIN" + ":/bin");

  auto run = Doscmd(dir / "WORK", "/c PROBE 0 a b", env);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "work 0 a b\n");
  EXPECT_EQ(Doscmd(dir / "WORK", "/c oTHER", env).out, "other \n");
  EXPECT_EQ(Doscmd(dir.Path(), "/c probe", env).out, "bin \n");
  EXPECT_EQ(Doscmd(dir / "WORK", "/c probe.com", env).out, "bin \n");

  // DOS directories in PATH, separated by ';', with host entries among them.
  env = WithPath(DosPath(dir / "BIN") + ";/usr/bin:/bin");
  EXPECT_EQ(Doscmd(dir.Path(), "/c Probe", env).out, "bin \n");
  env = WithPath("/usr/bin;" + DosPath(dir.Path()).substr(2) + "\\bin");
  EXPECT_EQ(Doscmd(dir.Path(), "/c Probe", env).out, "bin \n");
}

TEST(ProgramLookup, NeverRunsTheHostsOwnPrograms) {
  // Host programs of the test's own, on PATH and beside the current directory: only SPLIT.COM,
  // .EXE or .BAT would do, whatever the machine has installed.
  TempDir dir;
  MakeDirs(dir / "bin");
  MakeDirs(dir / "WORK");
  WriteProbe(dir / "bin/split", "host");
  WriteProbe(dir / "bin/cat", "host");
  Environment env = WithPath(dir / "bin");
  const std::string hostSplit = "/c " + dir / "bin/split";
  for (const std::string& tail :
       {std::string("/c Split <NUL"), std::string("/c split"), std::string("/c cat"), hostSplit,
        std::string("/c ..\\bin\\split"), std::string("/c nothing")}) {
    auto run = Doscmd(dir / "WORK", tail, env);
    EXPECT_EQ(run.status, 1) << tail;
    EXPECT_EQ(run.out, CrLf({"Bad command or file name"})) << tail;
  }
  auto hidden = Doscmd(dir / "WORK", "/c Split <SEND.HDR>NUL", env);
  EXPECT_EQ(hidden.status, 1);
  EXPECT_EQ(hidden.out, "");
  // A program file that cannot be run is no command either.
  WriteProbe(dir / "WORK/SPLIT.BAT", "bat", 0644);
  EXPECT_EQ(Doscmd(dir / "WORK", "/c Split", env).out, CrLf({"Bad command or file name"}));
}

TEST(ProgramLookup, PassesTheExitStatusThrough) {
  TempDir dir;
  WriteProbe(dir / "PROBE.EXE", "p");
  for (int status : {0, 1, 7, 101, 255}) {
    auto run = Doscmd(dir.Path(), "/c probe " + std::to_string(status) + ">NUL");
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, "");
  }
}

TEST(ProgramLookup, RedirectsStandardInputAndOutput) {
  TempDir dir;
  WriteProbe(dir / "PROBE.EXE", "p");
  WriteFile(dir / "Send.HDR", "y\r\nC:\\BIG.ZIP\r\n30\r\n");

  auto run = Doscmd(dir.Path(), "/c Probe 0 -n7 -m Message.KVT <SEND.HDR>NUL", BaseEnvironment(),
                    "not this");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");

  run = Doscmd(dir.Path(), "/c Probe 0 x<Send.HDR>OUT.TXT", BaseEnvironment(), "not this");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "OUT.TXT"), "p 0 x\ny\r\nC:\\BIG.ZIP\r\n30\r\n");
  run = Doscmd(dir.Path(), "/c Probe>>out.txt", BaseEnvironment(), "more");
  EXPECT_EQ(ReadFile(dir / "OUT.TXT"), "p 0 x\ny\r\nC:\\BIG.ZIP\r\n30\r\np \nmore");

  // Without redirection the program has doscmd's own streams.
  run = Doscmd(dir.Path(), "/c probe 3", BaseEnvironment(), "in");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "p 3\nin");

  // A missing input file: the program does not run.
  run = Doscmd(dir.Path(), "/c probe 0 <MISSING.TXT");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, CrLf({"File not found - MISSING.TXT"}));
}

}  // namespace
