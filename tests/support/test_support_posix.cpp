// The parts of the test helpers that need the POSIX host: temporary directories with short
// paths, the environment, and running the programs (fork, exec, pipes, libfaketime).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace testsupport {

TempDir::TempDir() {
  char pattern[] = "/tmp/plXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

std::string DosPath(const std::string& hostPath) {
  std::string dos = "C:";
  for (char c : hostPath) dos += (c == '/') ? '\\' : c;
  if (dos == "C:") dos += '\\';
  return dos;
}

void SetEnv(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) {
  unsetenv(name.c_str());
}

Environment BaseEnvironment() {
  Environment env;
  env.push_back("PATH=" + BinDir() + ":/usr/bin:/bin");
  env.push_back("COMSPEC=" + BinDir() + "/doscmd");
  env.push_back("HOME=/tmp");
  env.push_back("TZ=UTC");
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  return env;
}

namespace {

// Reads a descriptor to its end into text.
void Drain(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
}

// Whether the prefix words preload libfaketime (Faketime).
bool PreloadsFaketime(const std::vector<std::string>& prefix) {
  for (const std::string& word : prefix) {
    if (word.rfind("LD_PRELOAD=", 0) == 0 && word.find("faketime") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The program as run under the prefix: one of BinDir() from DatedBinDir() under libfaketime.
std::string ProgramUnder(const std::vector<std::string>& prefix, const std::string& program) {
  const std::string bin = BinDir() + "/";
  if (!PreloadsFaketime(prefix) || program.rfind(bin, 0) != 0) return program;
  const std::string dated = DatedBinDir() + "/" + program.substr(bin.size());
  return Exists(dated) ? dated : program;
}

}  // namespace

std::string DatedBinDir() {
  const std::string dated = BinDir() + "/dated";
  return Exists(dated + "/parlowen") ? dated : BinDir();
}

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<std::string> words = options.prefix;
  std::string program = argv.at(0);
  if (program.find('/') == std::string::npos && Exists(BinDir() + "/" + program)) {
    program = BinDir() + "/" + program;
  }
  words.push_back(ProgramUnder(options.prefix, program));
  words.insert(words.end(), argv.begin() + 1, argv.end());

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (auto& w : words) args.push_back(const_cast<char*>(w.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The prefix (faketime) is looked up along the test's own PATH.
    if (!options.prefix.empty()) {
      execvpe(args[0], args.data(), envp.data());
    } else {
      execve(args[0], args.data(), envp.data());
    }
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult result;
  std::thread outReader([&] { Drain(out[0], result.out); });
  std::thread errReader([&] { Drain(err[0], result.err); });
  const std::string& input = options.input;
  size_t written = 0;
  signal(SIGPIPE, SIG_IGN);
  while (written < input.size()) {
    ssize_t put = write(in[1], input.data() + written, input.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  close(in[1]);
  outReader.join();
  errReader.join();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

std::vector<RunResult> RunAtOnce(const std::vector<std::vector<std::string>>& commands,
                                 const RunOptions& options) {
  // Everything a child needs is made before the first fork: a child only waits and execs.
  TempDir outputs;
  std::vector<std::vector<std::string>> words;
  std::vector<std::vector<char*>> args;
  for (const std::vector<std::string>& argv : commands) {
    std::vector<std::string> command = options.prefix;
    command.push_back(ProgramUnder(options.prefix, argv.at(0)));
    command.insert(command.end(), argv.begin() + 1, argv.end());
    words.push_back(command);
  }
  for (std::vector<std::string>& command : words) {
    args.emplace_back();
    for (std::string& w : command) args.back().push_back(w.data());
    args.back().push_back(nullptr);
  }
  std::vector<char*> envp;
  for (const std::string& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<pid_t> children;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string out = outputs / ("out" + std::to_string(i));
    std::string err = outputs / ("err" + std::to_string(i));
    int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      dup2(nullFd, 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
      execvpe(args[i][0], args[i].data(), envp.data());
      _exit(127);
    }
    for (int fd : {outFd, errFd, nullFd}) close(fd);
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);  // every child sees the end of the gate at once
  std::vector<RunResult> results(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    while (waitpid(children[i], &status, 0) < 0 && errno == EINTR) {
    }
    results[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    results[i].out = ReadFile(outputs / ("out" + std::to_string(i)));
    results[i].err = ReadFile(outputs / ("err" + std::to_string(i)));
  }
  return results;
}

void RecordCommands(Environment& env, const std::string& logPath) {
  SetVar(env, "PARLOWEN_REAL_COMSPEC", BinDir() + "/doscmd");
  SetVar(env, "PARLOWEN_COMMAND_LOG", logPath);
  SetVar(env, "COMSPEC", SourceDir() + "/tests/support/recording_interpreter.sh");
}

namespace {

// libfaketime itself, where Debian's package puts it.
std::string FaketimeLibrary() {
  for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                "/usr/lib/faketime/libfaketime.so.1"}) {
    if (Exists(candidate)) return candidate;
  }
  throw std::runtime_error("libfaketime is not installed (Debian package libfaketime)");
}

// libfaketime keeps a shared-memory segment and a semaphore per process in /dev/shm, named after
// the process id, and removes them when the process ends normally. A process killed on purpose
// (the crash tests) leaves them behind, and a later process that gets the same id could then fail
// to start; entries whose process is gone are removed before each faked run.
void RemoveStaleFaketimeEntries() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    const std::string name = entry.path().filename().string();
    std::string digits;
    for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
      if (name.rfind(prefix, 0) == 0) digits = name.substr(std::strlen(prefix));
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace

// The library is preloaded directly rather than through the faketime wrapper: the wrapper
// keeps a named semaphore per process id, and one left behind by a killed run makes a later
// run whose process id is the same fail at start.
std::vector<std::string> Faketime(const std::string& date) {
  RemoveStaleFaketimeEntries();
  return {"/usr/bin/env", "LD_PRELOAD=" + FaketimeLibrary(), "FAKETIME=@" + date + " 12:00:00",
          "FAKETIME_DONT_FAKE_MONOTONIC=1"};
}

RunResult RunParlowen(const std::vector<std::string>& words, RunOptions options,
                      const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = {BinDir() + "/parlowen"};
  argv.insert(argv.end(), words.begin(), words.end());
  options.prefix = prefix;
  return Run(argv, options);
}

}  // namespace testsupport
