// Running a program: arguments byte for byte, standard streams, exit statuses and start
// failures; finding a program by DOS rules.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/dos_test_fixture.h"

using dostest::DosTest;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class DosExecTest : public DosTest {
 protected:
  // A shell script in the test directory, executable.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = Path(name);
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }
  static int Exec(const std::string& program, const std::vector<std::string>& args, int& status,
                  int in = kNoHandle, int out = kNoHandle) {
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return DosExec(program.c_str(), static_cast<int>(argv.size()), argv.data(), in, out, status);
  }
};

TEST_F(DosExecTest, ArgumentsAndStreamsReachTheProgram) {
  std::string program =
      Script("show", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.out; cat; exit 7");
  WriteFile(Path("in.txt"), "input bytes\r\n");
  int in = kNoHandle;
  int out = kNoHandle;
  ASSERT_EQ(DosOpenRead("IN.TXT", in), kDosOk);
  ASSERT_EQ(DosCreate("OUT.TXT", out), kDosOk);
  int status = -1;
  ASSERT_EQ(Exec(program, {"/c Recvzip -n7 REPORT.HDR>NUL", "", " two  blanks ", "\xe9"}, status,
                 in, out),
            kDosOk);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(ReadFile(Path("args.out")), "[/c Recvzip -n7 REPORT.HDR>NUL][][ two  blanks ][\xe9]");
  EXPECT_EQ(ReadFile(Path("OUT.TXT")), "input bytes\r\n");
  DosClose(in);
  DosClose(out);

  // The program's own standard streams are back, and a DOS path names a program too.
  Script("Echo.Sh", "echo $# > count.out");
  ASSERT_EQ(Exec("ECHO.SH", {"a", "b"}, status), kDosOk);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(Path("count.out")), "2\n");
}

TEST_F(DosExecTest, ExitStatusOrSignalAndDefaultSignalHandling) {
  int status = -1;
  ASSERT_EQ(Exec(Script("term", "kill -TERM $$"), {}, status), kDosOk);
  EXPECT_EQ(status, 128 + SIGTERM);
  ASSERT_EQ(Exec(Script("big", "exit 255"), {}, status), kDosOk);
  EXPECT_EQ(status, 255);

  // Signals this program ignores or catches are at their defaults in the child, none blocked;
  // the shell hands its state on to sed by exec. Signals 32 and 33 belong to the C library,
  // so only 1 to 31 count.
  signal(SIGQUIT, SIG_IGN);
  ASSERT_EQ(
      Exec(Script("sigs", "exec sed -n 's/^Sig\\(Ign\\|Blk\\):.//p' /proc/self/status > sigs.out"),
           {}, status),
      kDosOk);
  signal(SIGQUIT, SIG_DFL);
  std::istringstream masks(ReadFile(Path("sigs.out")));
  std::string blocked, ignored;
  masks >> blocked >> ignored;
  ASSERT_FALSE(ignored.empty());
  EXPECT_EQ(std::stoull(blocked, nullptr, 16) & 0x7fffffffu, 0u) << blocked;
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & 0x7fffffffu, 0u) << ignored;
}

TEST_F(DosExecTest, TheProgramIsHandedTheKeptDirectoriesInPlaceOfThoseThisOneWasHanded) {
  MakeDirs(Path("data"));
  WriteFile(Path("data/FILE.TXT"), "");
  usleep(60 * 1000);  // the tree a clear margin in the past, so that its directories are kept
  char host[kHostPathMax];
  ASSERT_EQ(DosHostPath("DATA\\FILE.TXT", host, sizeof host), kDosOk);
  setenv("PARLOWEN_RESOLVED", "stale", 1);
  int status = -1;
  ASSERT_EQ(Exec(Script("env", "env | grep '^PARLOWEN_RESOLVED=' > env.out"), {}, status), kDosOk);
  unsetenv("PARLOWEN_RESOLVED");
  const std::string handed = ReadFile(Path("env.out"));
  EXPECT_EQ(handed.find("stale"), std::string::npos) << handed;
  EXPECT_EQ(std::count(handed.begin(), handed.end(), '\n'), 1) << handed;
  EXPECT_NE(handed.find(Path("data")), std::string::npos) << handed;
}

TEST_F(DosExecTest, AHandleThatIsNoneStartsNothing) {
  const std::string program = Script("mark", "echo ran >> ran.out");
  int open = kNoHandle;
  ASSERT_EQ(DosCreate("OUT.TXT", open), kDosOk);
  struct Case {
    int in;
    int out;
  } cases[] = {{999, kNoHandle}, {kNoHandle, 999}, {open, 998}};
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_EQ(Exec(program, {}, status, c.in, c.out), kDosInvalidHandle) << c.in << " " << c.out;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("ran.out")));
  // The streams of this process are as they were: a program started now writes where it should.
  int status = -1;
  ASSERT_EQ(Exec(program, {}, status, kNoHandle, open), kDosOk);
  EXPECT_EQ(ReadFile(Path("ran.out")), "ran\n");
  DosClose(open);
}

TEST_F(DosExecTest, StartFailures) {
  MakeDirs(Path("dir"));
  WriteFile(Path("plain"), "not a program");
  WriteFile(Path("garbage"), "\x01\x02\x03 not a program");
  chmod(Path("garbage").c_str(), 0755);
  WriteFile(Path("noshell"), "#!/no/such/shell\n");
  chmod(Path("noshell").c_str(), 0755);
  struct Case {
    std::string program;
    int expected;
  } cases[] = {
      {"", kDosFileNotFound},
      {Path("missing"), kDosFileNotFound},
      {"MISSING.EXE", kDosFileNotFound},
      {"NODIR\\X.EXE", kDosFileNotFound},
      {Path("dir"), kDosAccessDenied},
      {Path("plain"), kDosAccessDenied},
      {Path("garbage"), kDosAccessDenied},
      {Path("noshell"), kDosFileNotFound},
  };
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_EQ(Exec(c.program, {}, status), c.expected) << c.program;
  }
}

TEST_F(DosTest, FindsProgramsByDosRules) {
  for (const char* name : {"split.exe", "Tool.Bat", "prog.com", "PROG.EXE", "data.txt"}) {
    WriteFile(Path(name), "");
  }
  MakeDirs(Path("dirprog.exe"));
  char host[kHostPathMax];
  struct Case {
    const char* name;
    std::string expected;  // empty: not found
  } cases[] = {
      {"Split", Path("split.exe")},
      {"TOOL", Path("Tool.Bat")},
      {"prog", Path("prog.com")},
      {"PROG.EXE", Path("PROG.EXE")},
      {"split.EXE", Path("split.exe")},
      {"data", ""},
      {"data.txt", ""},
      {"dirprog", ""},
      {"none", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    bool found = DosFindProgramInHostDir((dir_.Path() + "/").c_str(), c.name, host, sizeof host);
    EXPECT_EQ(found ? std::string(host) : "", c.expected) << c.name;
  }
}

}  // namespace
