// Shared by the tests of the DOS services: a fresh current directory per test, the services
// started over it, and a way to run a piece of code in a child process (for exits, breaks and
// resource limits) and see its exit status and its standard output and error.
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
#include "support/test_support.h"

namespace dostest {

// Starts the services with the given program arguments (argv[1..]); the strings live on.
inline void StartUp(const std::vector<std::string>& args = {}) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage = args;
  storage.insert(storage.begin(), "prog");
  argv.clear();
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  DosStartUp(static_cast<int>(storage.size()), argv.data());
}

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

// Each test runs in a fresh temporary directory, its current directory, with the default map.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PARLOWEN_DRIVES");
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    StartUp();
  }
  void TearDown() override {
    unsetenv("PARLOWEN_DRIVES");
    (void)!chdir("/");
  }

  // The host path of a DOS path, or "error N".
  static std::string Host(const std::string& dosPath) {
    char host[kHostPathMax];
    int result = DosHostPath(dosPath.c_str(), host, sizeof host);
    return result == kDosOk ? std::string(host) : "error " + std::to_string(result);
  }
  // The DOS path of a host path below the test directory.
  std::string Dos(const std::string& relative) const {
    return testsupport::DosPath(dir_ / relative);
  }
  std::string Path(const std::string& relative) const { return dir_ / relative; }

  testsupport::TempDir dir_;
};

}  // namespace dostest
