// Shared by the POSIX tests of the DOS services: the fixture of dos_test_dir.h, and a way to run
// a piece of code in a child process (for exits, breaks and resource limits) and see its exit
// status and its standard output and error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"
#include "support/dos_test_dir.h"
#include "support/test_support.h"

namespace dostest {

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs body in a forked child with standard output and error caught in files of dir; the child
// ends with status 0 when body returns.
inline ChildResult RunInChild(const std::string& dir, const std::function<void()>& body) {
  std::string outPath = dir + "/.child-out";
  std::string errPath = dir + "/.child-err";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    body();
    _exit(0);
  }
  ChildResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testsupport::ReadFile(outPath);
  result.err = testsupport::ReadFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

// For the tests of what a process keeps of the directories it read (the kept directories and the
// kept listings): how many directories a piece of code reads.
class DosKeptTest : public DosTest {
 protected:
  // A directory changed just now is not trusted (its change stamp could still be overtaken
  // within the same clock tick); waiting lets the tree made by a test lie a clear margin in the
  // past, as an operator's files do.
  static void Settle() { usleep(60 * 1000); }

  // The directories read while body runs.
  static long ReadsOf(const std::function<void()>& body) {
    long before = dosposix::DirScansOpened();
    body();
    return dosposix::DirScansOpened() - before;
  }
};

}  // namespace dostest
