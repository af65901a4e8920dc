// Appending whole records over POSIX (the run's log), and the procedure every DosExit calls
// first.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/dos_test_fixture.h"

using dostest::DosTest;
using dostest::RunInChild;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

int Append(const std::string& path, const char* text) {
  return DosAppendWhole(path.c_str(), text, static_cast<int>(std::strlen(text)));
}

// A host path and a DOS path name the same file; each record goes to the end of the file as it
// is now, so one renamed away (a log rotated) keeps what it had and a new file takes the next.
TEST_F(DosTest, RecordsGoToTheEndOfTheFileNamedNow) {
  EXPECT_EQ(Append(Path("run.log"), "one\n"), kDosOk);
  EXPECT_EQ(Append("RUN.LOG", "two\n"), kDosOk);
  EXPECT_EQ(Append(Dos("run.log"), "three\n"), kDosOk);
  EXPECT_EQ(ReadFile(Path("run.log")), "one\ntwo\nthree\n");
  std::filesystem::rename(Path("run.log"), Path("run.log.1"));
  EXPECT_EQ(Append(Path("run.log"), "four\n"), kDosOk);
  EXPECT_EQ(ReadFile(Path("run.log.1")), "one\ntwo\nthree\n");
  EXPECT_EQ(ReadFile(Path("run.log")), "four\n");
}

TEST_F(DosTest, ARecordThatCannotBeAppendedGivesItsDosError) {
  MakeDirs(Path("dir"));
  WriteFile(Path("locked.log"), "keep");
  ASSERT_EQ(chmod(Path("locked.log").c_str(), 0444), 0);
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {Path("dir"), kDosAccessDenied},
      {Path("locked.log"), kDosAccessDenied},  // also as root
      {Path("missing/run.log"), kDosFileNotFound},
      {"/dev/full", kDosDiskWriteError},
      {"Q:\\RUN.LOG", kDosInvalidDrive},
  };
  for (const Case& c : cases) EXPECT_EQ(Append(c.path, "line\n"), c.code) << c.path;
  EXPECT_EQ(ReadFile(Path("locked.log")), "keep");
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

void SayStatus(int status) {
  const std::string text = "last " + std::to_string(status) + "\n";
  (void)!write(1, text.data(), text.size());
}

TEST_F(DosTest, EveryExitCallsTheNamedProcedureFirstOnce) {
  auto result = RunInChild(dir_.Path(), [] {
    DosAtExit(SayStatus);
    DosExit(7);
  });
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.out, "last 7\n");
  result = RunInChild(dir_.Path(), [] {
    DosAtExit(SayStatus);
    DosAtExit(nullptr);
    DosExit(3);
  });
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
}

}  // namespace

// A process runs from its start until it has ended: one that has ended and waits to be reaped
// runs no more, nor does a number no process has.
TEST(DosProcess, RunsUntilItHasEnded) {
  EXPECT_TRUE(DosProcessRuns(DosProcessId()));
  EXPECT_TRUE(DosProcessRuns(1));  // the host's first process
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // Until it is reaped, the ended child answers a signal of test: wait for its state to say so.
  for (int i = 0; i < 500 && DosProcessRuns(child); ++i) usleep(10000);
  EXPECT_FALSE(DosProcessRuns(child)) << "ended, not yet reaped";
  EXPECT_EQ(kill(child, 0), 0) << "the child is to be still unreaped here";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(DosProcessRuns(child));
  EXPECT_FALSE(DosProcessRuns(0));
  EXPECT_FALSE(DosProcessRuns(-1));
  EXPECT_FALSE(DosProcessRuns(2147483644));
}
