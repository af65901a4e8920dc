// Running a program and waiting for it, and finding a program by DOS rules (.COM, .EXE, .BAT).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

extern char** environ;

using namespace dosposix;

namespace {

constexpr int kMaxExecArgs = 1024;
char* gExecArgv[kMaxExecArgs + 2];

// The host path of the program: a host path as given, else a DOS path resolved.
int ProgramHostPath(const char* program, char* host, int cap) {
  if (program[0] == '/') {
    if (static_cast<int>(std::strlen(program)) >= cap) return kDosFileNotFound;
    std::strcpy(host, program);
    return kDosOk;
  }
  return DosHostPath(program, host, cap) == kDosOk ? kDosOk : kDosFileNotFound;
}

int SpawnFailure(int error) {
  return dosshared::StartFailureCode(error == ENOENT || error == ENOTDIR,
                                     error == ENOMEM || error == E2BIG || error == EAGAIN);
}

// A standard stream of this process (its standard error, for a program whose errors are kept),
// set aside while a handle stands in for it, so that the child inherits the handle.
struct StreamSwap {
  int target = -1;
  int saved = -1;
};

bool SwapIn(StreamSwap& swap, int target, int handle) {
  swap.target = -1;
  if (handle == kNoHandle || handle == target) return true;
  swap.saved = fcntl(target, F_DUPFD_CLOEXEC, 3);
  if (swap.saved < 0 && errno != EBADF) return false;
  if (dup2(handle, target) < 0) {
    if (swap.saved >= 0) close(swap.saved);
    return false;
  }
  swap.target = target;
  return true;
}

void SwapBack(StreamSwap& swap) {
  if (swap.target < 0) return;
  if (swap.saved >= 0) {
    dup2(swap.saved, swap.target);
    close(swap.saved);
  } else {
    close(swap.target);
  }
  swap.target = -1;
}

// Signal dispositions survive a program start only as "ignored" (a caught signal is reset by the
// start itself): the signals this process ignores, its own and those it was started with, are
// the ones its child must be given back at their defaults. Read from the host's status of the
// process where it has one (three calls), else asked of every signal.
void IgnoredSignals(sigset_t& ignored) {
  sigemptyset(&ignored);
  char status[4096];
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  ssize_t got = -1;
  if (fd >= 0) {
    got = read(fd, status, sizeof status - 1);
    close(fd);
  }
  const char* line = nullptr;
  if (got > 0) {
    status[got] = '\0';
    line = std::strstr(status, "\nSigIgn:");
  }
  if (line == nullptr) {
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction current;
      if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        sigaddset(&ignored, sig);
      }
    }
    return;
  }
  const char* digit = line + 8;
  while (*digit == ' ' || *digit == '\t') ++digit;
  unsigned long long mask = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*digit)) != 0; ++digit) {
    const char c = *digit;
    mask = mask * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  for (int sig = 1; sig <= 64 && sig < NSIG; ++sig) {
    if ((mask >> (sig - 1)) & 1u) sigaddset(&ignored, sig);
  }
}

// The child's environment: this process's, with the directories it keeps resolved and its
// settled listings in place of any it was handed itself, so that the program need not read "/"
// and every directory below again to resolve the same paths. This process's own when it has too
// many entries to copy.
constexpr int kMaxChildEnvironment = 4096;
char* gChildEnvironment[kMaxChildEnvironment];

char** ChildEnvironment() {
  const char* handOn = HandOnKeptDirs();
  const char* listed = HandOnListings();
  int count = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (IsHandOnEntry(*entry)) continue;
    if (count == kMaxChildEnvironment - 3) return environ;
    gChildEnvironment[count++] = *entry;
  }
  if (handOn != nullptr) gChildEnvironment[count++] = const_cast<char*>(handOn);
  if (listed != nullptr) gChildEnvironment[count++] = const_cast<char*>(listed);
  gChildEnvironment[count] = nullptr;
  return gChildEnvironment;
}

// What the child of a start needs, set up before it: it shares this process's memory until it
// has started the program.
struct SpawnPlan {
  const char* host;
  char** environment;
  sigset_t toDefault;  // the ignored signals, and the keyboard break this layer catches
  int input;           // the handles for the program's standard input and output, or kNoHandle
  int output;
  volatile int startError;
  volatile bool badHandle;  // a handle could not stand in for its stream
};
SpawnPlan gSpawnPlan;

// The child: every signal of the plan at its default, none blocked, then the program. A start
// that fails leaves its errno in the plan, which the parent reads once the child has ended.
[[noreturn]] void StartInChild() {
  // The handles take the places of the streams in the child alone (its descriptors are its
  // own), so this process sets nothing aside and back.
  const int streams[] = {gSpawnPlan.input, gSpawnPlan.output};
  for (int target = 0; target < 2; ++target) {
    const int handle = streams[target];
    if (handle != kNoHandle && handle != target && dup2(handle, target) < 0) {
      gSpawnPlan.badHandle = true;
      _exit(127);
    }
  }
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&gSpawnPlan.toDefault, sig) == 1) sigaction(sig, &byDefault, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(gSpawnPlan.host, gExecArgv, gSpawnPlan.environment);
  gSpawnPlan.startError = errno;
  _exit(127);
}

// Starts the program with default handling of every signal and none blocked. The child is
// made by vfork and sets only the signals that need it: a general start resets all 64 in the
// child, once for every part of a transfer. Every signal stays blocked here while the child
// runs on this process's memory, so that no handler of this process runs in it.
int Spawn(const char* host, int input, int output, pid_t& pid) {
  gSpawnPlan.host = host;
  gSpawnPlan.environment = ChildEnvironment();
  gSpawnPlan.input = input;
  gSpawnPlan.output = output;
  gSpawnPlan.startError = 0;
  gSpawnPlan.badHandle = false;
  IgnoredSignals(gSpawnPlan.toDefault);
  sigaddset(&gSpawnPlan.toDefault, SIGINT);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  pid = vfork();
  if (pid == 0) StartInChild();
  const int forkError = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return SpawnFailure(forkError);
  if (gSpawnPlan.startError != 0 || gSpawnPlan.badHandle) {
    // The child has ended: collect it, and report the start's failure as a start would.
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return gSpawnPlan.badHandle ? kDosInvalidHandle : SpawnFailure(gSpawnPlan.startError);
  }
  return kDosOk;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 255;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

int DosExec(const char* program, int argCount, const char* const* args, int stdinHandle,
            int stdoutHandle, int& exitStatus) {
  exitStatus = 0;
  if (program == nullptr || program[0] == '\0') return kDosFileNotFound;
  char host[kHostPathMax];
  // What is not there or cannot be run is refused by the start itself (ENOENT, EACCES,
  // ENOEXEC), with the same DOS error as a look at it beforehand would give.
  int result = ProgramHostPath(program, host, sizeof host);
  if (result != kDosOk) return result;
  if (argCount < 0 || argCount > kMaxExecArgs) return kDosNotEnoughMemory;
  gExecArgv[0] = host;
  for (int i = 0; i < argCount; ++i) gExecArgv[i + 1] = const_cast<char*>(args[i]);
  gExecArgv[argCount + 1] = nullptr;

  pid_t pid = 0;
  result = Spawn(host, stdinHandle, stdoutHandle, pid);
  if (result != kDosOk) return result;
  exitStatus = WaitFor(pid);
  // The program may have changed directories within the clock tick of a listing's read.
  ForgetUnsettledListings();
  EndMomentChecks();
  return kDosOk;
}

namespace {

// A file of no name for a program's standard error, or -1 where the host has none.
int UnnamedFile() {
  const char* dir = getenv("TMPDIR");
  int fd = -1;
  if (dir != nullptr && dir[0] == '/') fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  return fd;
}

// Keeps the first cap - 1 bytes of what the file holds, and writes all of it to standard error
// when show.
void ShowAndKeep(int fd, char* errorsOut, int cap, bool show) {
  int kept = 0;
  char chunk[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(fd, chunk, sizeof chunk, at);
    if (got <= 0) break;
    at += got;
    if (show) WriteAll(2, chunk, static_cast<int>(got));
    for (ssize_t i = 0; i < got && kept < cap - 1; ++i) errorsOut[kept++] = chunk[i];
  }
  if (cap > 0) errorsOut[kept] = '\0';
}

}  // namespace

int DosExecKeepingErrors(const char* program, int argCount, const char* const* args,
                         int& exitStatus, char* errorsOut, int cap, bool show) {
  if (cap > 0) errorsOut[0] = '\0';
  int errors = UnnamedFile();
  const bool kept = errors >= 0;
  if (!kept && !show) errors = open("/dev/null", O_WRONLY | O_CLOEXEC);
  StreamSwap swap;
  if (errors < 0 || !SwapIn(swap, 2, errors)) {
    if (errors >= 0) close(errors);
    return show ? DosExec(program, argCount, args, kNoHandle, kNoHandle, exitStatus)
                : kDosInvalidHandle;
  }
  const int result = DosExec(program, argCount, args, kNoHandle, kNoHandle, exitStatus);
  SwapBack(swap);
  if (kept) ShowAndKeep(errors, errorsOut, cap, show);
  close(errors);
  return result;
}

bool DosFindProgramInHostDir(const char* hostDir, const char* name, char* hostOut, int cap) {
  if (std::strpbrk(name, "/\\") != nullptr) return false;
  char dir[kHostPathMax];
  int dirLength = static_cast<int>(std::strlen(hostDir));
  if (dirLength >= kHostPathMax) return false;
  std::strcpy(dir, hostDir);
  while (dirLength > 0 && dir[dirLength - 1] == '/') dir[--dirLength] = '\0';
  // One look at the directory for all its candidates (it also checks a listing kept of it).
  struct stat dirInfo;
  if (!IsHostDirectory(dir, dirInfo)) return false;
  for (int i = 0; i < dosshared::kProgramExtensions; ++i) {
    char candidate[kHostPathMax];
    if (!dosshared::ProgramFileName(name, i, candidate, sizeof candidate)) continue;
    char host[kHostPathMax];
    int len = dirLength;
    std::memcpy(host, dir, static_cast<size_t>(dirLength) + 1);
    bool exists;
    int candidateLength = static_cast<int>(std::strlen(candidate));
    if (AppendResolvedName(host, len, sizeof host, candidate, candidateLength, exists, nullptr,
                           &dirInfo) != kDosOk ||
        !exists) {
      continue;
    }
    struct stat info;
    if (stat(host, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (static_cast<int>(std::strlen(host)) >= cap) return false;
    std::strcpy(hostOut, host);
    return true;
  }
  return false;
}
