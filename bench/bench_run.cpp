// bench_run: runs one program several times and prints the wall-clock time of each run in
// microseconds, one a line, on standard output.
//
//   bench_run [-n RUNS] [-p PREP] [-s STATUS] [-d DIR] [-v] -- PROGRAM [ARGS...]
//
//   -n RUNS    how many timed runs (default 1)
//   -p PREP    a shell command (sh -c) run before each run, not timed; it must end with 0
//   -s STATUS  the exit status every run must end with (default 0)
//   -d DIR     the working directory of the runs (default the current one)
//   -v         keep the program's standard output and error (default: /dev/null)
//
// The program is started with posix_spawnp, standard input from /dev/null, in the environment of
// bench_run; the time runs from just before the start to the end of waitpid. A run that ends
// with another status, or a PREP that fails, ends bench_run with status 1 and a message.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: bench_run [-n RUNS] [-p PREP] [-s STATUS] [-d DIR] [-v] -- PROGRAM "
               "[ARGS...]\n");
  return 2;
}

long long NowMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Runs argv to its end; gives its exit status, or 128 + signal, or -1 when it cannot start.
int RunOnce(char** argv, bool keepOutput) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!keepOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1;
  const char* prep = nullptr;
  int wanted = 0;
  bool keepOutput = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-v") {
      keepOutput = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (word == "-n") {
      runs = std::strtol(value, nullptr, 10);
    } else if (word == "-p") {
      prep = value;
    } else if (word == "-s") {
      wanted = static_cast<int>(std::strtol(value, nullptr, 10));
    } else if (word == "-d") {
      if (chdir(value) != 0) {
        std::perror(value);
        return 1;
      }
    } else {
      return Usage();
    }
  }
  if (i >= argc || runs < 1) return Usage();
  char** program = argv + i;

  std::vector<long long> times;
  times.reserve(static_cast<size_t>(runs));
  for (long run = 0; run < runs; ++run) {
    if (prep != nullptr) {
      int prepStatus = std::system(prep);
      if (prepStatus != 0) {
        std::fprintf(stderr, "bench_run: preparation failed (%d): %s\n", prepStatus, prep);
        return 1;
      }
    }
    long long start = NowMicros();
    int status = RunOnce(program, keepOutput);
    long long elapsed = NowMicros() - start;
    if (status != wanted) {
      std::fprintf(stderr, "bench_run: %s ended with status %d, not %d (run %ld)\n", program[0],
                   status, wanted, run + 1);
      return 1;
    }
    times.push_back(elapsed);
  }
  for (long long t : times) std::printf("%lld\n", t);
  return 0;
}
