// The binkp network fixture: node directories, binkd and crashmail configurations, daemons.
#include "support/binkp_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Spawn hands this to execve, which does not search PATH, so it must be a full path.
constexpr const char* kBinkd = "/usr/sbin/binkd";

std::string Address(int number) {
  return "1:1/" + std::to_string(number);
}

// A loopback port that nothing listens on now, below the range the system takes the local ports
// of outgoing connections from: a poll's own end could otherwise take a daemon's port before
// the daemon listens on it.
int FreePort() {
  // Used as it stands when the range file cannot be opened; ports are then drawn from 10000 to
  // 32767.
  int low = 32768;
  if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    // Only the first number in the file, the low end of the range, is read. A low end of 12000 or
    // less would leave too few ports above 10000 or none, so the default takes its place; 12001
    // still leaves 10000 to 12000.
    if (std::fscanf(range, "%d", &low) != 1 || low <= 12000) low = 32768;
    std::fclose(range);
  }
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> ports(10000, low - 1);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = ports(pick);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The bind is the test: it fails when another socket holds the port. The socket never listens
    // or connects, so closing it leaves nothing behind that would keep the daemon from binding the
    // port.
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free loopback port");
}

// Tests by making a real connection, which the kernel completes as soon as the port is in the
// listening state, even before the daemon accepts it. The daemon therefore sees a caller that
// hangs up at once.
bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Starts the program in a process group of its own, output to the log, dying with this process.
pid_t Spawn(const std::vector<std::string>& words, const Environment& env, const std::string& cwd,
            const std::string& log) {
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    setpgid(0, 0);
    // The setting outlasts execve but is not passed on to processes the child forks. The signal
    // comes when the thread that forked ends, so a daemon started from a short-lived thread would
    // die with that thread.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    // _exit rather than exit: the child is a copy of the test process and must not flush its
    // buffered output or run its exit handlers.
    if (out < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const auto& w : words) args.push_back(const_cast<char*>(w.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Done on both sides of the fork, since either process may run first: the group then exists
  // before the caller can signal it and before the program starts.
  setpgid(child, child);
  return child;
}

// Waits up to the bound for the process to end; true when it has ended (and is reaped).
// Whether the child has ended within the bound, left unreaped: while it is, its number (and
// with it its process group's) goes to no other process, so the group can still be signalled.
bool Ended(pid_t pid, std::chrono::milliseconds bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Zeroed because waitid also returns 0 when the child is still running; si_pid then stays 0
    // and the comparison below fails.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      // No such child to wait for counts as ended; any other error counts as not ended.
      return errno == ECHILD;
    }
    if (info.si_pid == pid) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Unlike Ended, this collects the exit status, after which the system may give the number to
// another process. Signals to the group must therefore come first. A bound of zero still makes one
// check.
bool Reaped(pid_t pid, std::chrono::milliseconds bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

BinkpNetwork::BinkpNetwork() = default;

// The body runs before the members are destroyed, so the daemons are stopped while dir_ still
// exists.
BinkpNetwork::~BinkpNetwork() {
  StopAll();
}

// The port is chosen here rather than in Start, because the other nodes' files must name it before
// any daemon runs. Adding the same number again replaces its port and its extra lines.
void BinkpNetwork::AddNode(int number, const std::vector<std::string>& extraBinkd) {
  ports_[number] = FreePort();
  extra_[number] = extraBinkd;
  for (const char* sub : {"NET", "NSV", "MAIL", "OUTB", "IN", "INTMP"}) {
    MakeDirs(NodeDir(number) + "/" + sub);
  }
}

std::string BinkpNetwork::NodeDir(int number) const {
  return Root() + "/n" + std::to_string(number);
}

// Lists each other node in both configurations. With nodes 1 and 7, node 1's BINKP.CFG gets "node
// 7 1:1/7", and its binkd.cfg gets 1:1/7@parlonet with the loopback port held in ports_[7].
void BinkpNetwork::WriteNodeFiles(int number) {
  const std::string dir = NodeDir(number);
  const std::string dos = DosPath(dir);
  // This file has DOS paths and CR LF line ends, while the binkp and binkd configurations below
  // use host paths and plain LF.
  WriteFile(dir + "/Recvzip.CFG", CrLf({std::to_string(number), "BINKP", dos + "\\NET\\",
                                        dos + "\\NSV\\", dos + "\\MAIL\\"}));
  std::string binkp = "# node " + std::to_string(number) + "\naddress " + Address(number) +
                      "\noutbound " + dir + "/OUTB\n";
  std::string binkd =
      "domain parlonet " + dir + "/OUTB 1\naddress " + Address(number) +
      "@parlonet\nsysname \"node " + std::to_string(number) +
      "\"\nsysop \"Sysop\"\nlocation \"loopback\"\nnodeinfo 115200,TCP,BINKP\n"
      "iport " +
      std::to_string(ports_[number]) + "\npid-file " + dir + "/binkd.pid\nlog " + dir +
      "/binkd.log\nloglevel 4\nconlog 0\n"
      "inbound " +
      dir + "/IN\ninbound-nonsecure " + dir + "/IN\ntemp-inbound " + dir + "/INTMP\nexec \"" +
      SourceDir() + "/scripts/parlowen-binkd-hook " + dir + "/hook.conf\" *\n";
  for (const auto& [other, port] : ports_) {
    if (other == number) continue;
    binkp += "node " + std::to_string(other) + " " + Address(other) + "\n";
    binkd += "node " + Address(other) + "@parlonet 127.0.0.1:" + std::to_string(port) + " secret\n";
  }
  for (const std::string& line : extra_[number]) binkd += line + "\n";
  WriteFile(dir + "/NET/BINKP.CFG", binkp);
  WriteFile(dir + "/binkd.cfg", binkd);
  WriteFile(dir + "/hook.conf", "PARLOWEN_BIN=" + DatedBinDir() + "\nNODE_DIR=" + dir +
                                    "\nINBOUND=" + dir + "/IN\nRECVZIP='" + dos +
                                    "\\Recvzip.CFG'\nWWIV_NET=0\n"
                                    "LOG=" +
                                    dir + "/hook.log\nLOCK_WAIT=60\n");
}

// Once this has run, Start writes nothing more, so a node added later has no files until this is
// called again.
void BinkpNetwork::WriteFiles() {
  for (const auto& entry : ports_) WriteNodeFiles(entry.first);
  written_ = true;
}

void BinkpNetwork::Start(int number) {
  if (!written_) WriteFiles();
  const std::string dir = NodeDir(number);
  pid_t pid =
      Spawn({kBinkd, "-s", dir + "/binkd.cfg"}, BaseEnvironment(), dir, dir + "/daemon.out");
  // Recorded before the wait, so that StopAll also reaches a daemon that runs but never listens
  // when the loop below throws.
  daemons_[number] = pid;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Listening(ports_[number])) {
    // The zero bound makes this a quick look: a daemon that exits at once, for example over a bad
    // configuration line, is reported without waiting out the 10 seconds.
    if (std::chrono::steady_clock::now() > end || Reaped(pid, std::chrono::milliseconds(0))) {
      throw std::runtime_error("binkd of node " + std::to_string(number) +
                               " does not listen: " + ReadFile(dir + "/daemon.out"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void BinkpNetwork::StopAll() {
  // All groups get SIGTERM before any wait, so the daemons shut down side by side and their
  // waiting times overlap.
  for (const auto& [number, pid] : daemons_) kill(-pid, SIGTERM);
  for (const auto& [number, pid] : daemons_) {
    Ended(pid, std::chrono::seconds(5));
    // Any session child left in the group, and the daemon itself if it is still there; only then
    // is the daemon reaped, so that its group's number is still its own when signalled.
    kill(-pid, SIGKILL);
    Reaped(pid, std::chrono::seconds(5));
  }
  // A second call, such as the destructor's after a test has stopped the daemons itself, then
  // finds nothing and signals no outdated number.
  daemons_.clear();
}

std::vector<pid_t> BinkpNetwork::DaemonIds() const {
  std::vector<pid_t> ids;
  for (const auto& entry : daemons_) ids.push_back(entry.second);
  return ids;
}

RunOptions BinkpNetwork::OptionsFor(int number) const {
  RunOptions options;
  options.cwd = NodeDir(number);
  return options;
}

RunResult BinkpNetwork::Poll(int from, int to, const std::vector<std::string>& prefix) const {
  RunOptions options = OptionsFor(from);
  // timeout sends SIGTERM after 60 seconds and SIGKILL 5 seconds later. The caller's prefix goes
  // after these words, so it runs under the same bound.
  options.prefix = {"timeout", "-k", "5", "60"};
  options.prefix.insert(options.prefix.end(), prefix.begin(), prefix.end());
  return Run({kBinkd, "-p", "-P", Address(to) + "@parlonet", NodeDir(from) + "/binkd.cfg"},
             options);
}

// The process is not entered in daemons_, so StopAll leaves it alone: the caller has to kill and
// reap it. It leads its own group, and its output goes to poll.out in the node's directory.
pid_t BinkpNetwork::StartPoll(int from, int to) const {
  const std::string dir = NodeDir(from);
  return Spawn({kBinkd, "-p", "-P", Address(to) + "@parlonet", dir + "/binkd.cfg"},
               BaseEnvironment(), dir, dir + "/poll.out");
}

RunResult BinkpNetwork::Hook(int number, const std::vector<std::string>& prefix) const {
  RunOptions options = OptionsFor(number);
  options.prefix = {"timeout", "-k", "5", "120"};
  options.prefix.insert(options.prefix.end(), prefix.begin(), prefix.end());
  return Run({SourceDir() + "/scripts/parlowen-binkd-hook", NodeDir(number) + "/hook.conf"},
             options);
}

RunResult BinkpNetwork::Parlowen(int number, const std::vector<std::string>& words,
                                 const std::vector<std::string>& prefix) const {
  return RunParlowen(words, OptionsFor(number), prefix);
}

// Works in a toss directory below the node's own, with settings written afresh on each call. The
// NETMAIL area is not emptied here, so messages from an earlier call are given again.
std::vector<std::vector<std::string>> BinkpNetwork::TossNetmail(int number) const {
  const std::string dir = NodeDir(number) + "/toss";
  for (const char* sub : {"", "/tmp", "/out", "/NETMAIL", "/BAD"}) MakeDirs(dir + sub);
  WriteFile(dir + "/crashmail.prefs",
            "SYSOP \"Sysop\"\nLOGFILE \"" + dir + "/crashmail.log\"\nLOGLEVEL 3\nDUPEFILE \"" +
                dir + "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + Inbound(number) +
                "\"\nOUTBOUND \"" + dir + "/out\"\nTEMPDIR \"" + dir + "/tmp\"\nCREATEPKTDIR \"" +
                dir + "/tmp\"\nPACKETDIR \"" + dir + "/tmp\"\nSTATSFILE \"" + dir +
                "/stats\"\nDEFAULTZONE 1\nAKA " + Address(number) +
                "\nDOMAIN \"parlonet\"\nNETMAIL \"NETMAIL\" " + Address(number) + " MSG \"" + dir +
                "/NETMAIL\"\nAREA \"BAD\" " + Address(number) + " MSG \"" + dir + "/BAD\"\n");
  RunOptions options;
  options.cwd = dir;
  options.prefix = {"timeout", "60"};
  RunResult tossed =
      Run({"/usr/bin/crashmail", "SETTINGS", dir + "/crashmail.prefs", "TOSS"}, options);
  if (tossed.status != 0) throw std::runtime_error("crashmail failed: " + tossed.out + tossed.err);
  // MSG files are numbered N.msg; each is a 190-byte header, then the NUL-ended text.
  std::vector<int> numbers;
  for (const std::string& name : ListDir(dir + "/NETMAIL")) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") {
      numbers.push_back(std::stoi(name.substr(0, name.size() - 4)));
    }
  }
  // Sorted as numbers, because by name 10.msg would come before 2.msg.
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::vector<std::string>> messages;
  for (int n : numbers) {
    const std::string msg = ReadFile(dir + "/NETMAIL/" + std::to_string(n) + ".msg");
    // A file too short to hold the header is passed over, so the result can have fewer entries
    // than there are files.
    if (msg.size() < 190) continue;
    // The second argument is a length, hence the subtraction: with the NUL at offset 250, the text
    // is the 60 bytes from 190 to 249.
    const std::string text = msg.substr(190, msg.find('\0', 190) - 190);
    std::vector<std::string> lines;
    size_t start = 0;
    // Lines end in CR. Empty lines inside the text are kept, but a final CR adds none: "A\r\rB\r"
    // gives "A", "" and "B". A leading byte 1 marks a kludge line.
    while (start < text.size()) {
      size_t end = text.find('\r', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (line.empty() || line[0] != '\x01') lines.push_back(line);
      start = end + 1;
    }
    messages.push_back(lines);
  }
  return messages;
}

std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ignored;
  // With the error code passed, a missing directory gives an empty iteration instead of an
  // exception.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored)) {
    // Files whose name IsNodeRecord accepts are left out of the list as well.
    if (!entry.is_regular_file() || IsNodeRecord(entry.path().filename().string())) continue;
    files.push_back(entry.path().lexically_relative(dir).string());
  }
  // Directory iteration has no set order; sorting lets tests compare the list directly.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace testsupport
