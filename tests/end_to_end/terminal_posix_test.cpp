// parlowen on a real terminal: each run in a tmux pane whose screen is full of older lines.
// The pane's screen must show exactly the console lines from its top (the screen was cleared),
// each line starting in the first column (the line ends are CR LF: the terminal is set not to
// add a CR of its own, so a bare LF would leave a staircase), and nothing else; the bytes the
// program wrote to the terminal must be exactly the clear sequence and the lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

constexpr const char* kBanner = "Parlowen Version .1    Tarn #1 @7653";
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr const char* kBegin = "<<PARLOWEN-BEGINS>>";
constexpr int kPaneWidth = 100;
constexpr int kPaneHeight = 40;

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string TmuxProgram() {
  for (const char* candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// A tmux server on a socket of its own, killed when the value goes.
class Tmux {
 public:
  Tmux() {
    static int serial = 0;
    socket_ = "parlowen-terminal-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  }
  ~Tmux() { Command({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  RunResult Command(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {TmuxProgram(), "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), words.begin(), words.end());
    return Run(argv);
  }

 private:
  std::string socket_;
};

struct Screen {
  std::vector<std::string> lines;  // the pane's rows, trailing empty rows left out
  std::string raw;                 // what was written to the terminal after kBegin
};

std::vector<std::string> Rows(const std::string& capture) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < capture.size()) {
    size_t end = capture.find('\n', start);
    if (end == std::string::npos) end = capture.size();
    rows.push_back(capture.substr(start, end - start));
    start = end + 1;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Runs parlowen with the words in a fresh tmux pane, in cwd with the base environment, and gives
// the screen once "[exit N]" shows after it. The pane is filled with older lines first; the
// terminal then stops turning LF into CR LF.
Screen RunInPane(const std::string& cwd, const std::vector<std::string>& words) {
  Screen screen;
  if (TmuxProgram().empty()) {
    ADD_FAILURE() << "tmux is not installed (bash scripts/setup.sh installs it)";
    return screen;
  }
  TempDir scratch;
  std::string command = "exec env -i";
  const auto addWord = [&command](const std::string& word) {
    command += ' ';
    command += ShellQuote(word);
  };
  for (const std::string& entry : BaseEnvironment()) addWord(entry);
  addWord(BinDir() + "/parlowen");
  for (const std::string& word : words) addWord(word);
  const std::string go = scratch / "go";
  std::string pane =
      "i=0; while [ $i -lt 60 ]; do echo \"an older line $i\"; i=$((i+1)); done\n"
      "n=0; while [ ! -e ";
  pane += ShellQuote(go);
  pane +=
      " ] && [ $n -lt 400 ]; do sleep 0.05; "
      "n=$((n+1)); done\n"
      "stty -onlcr\n"
      "printf '%s' ";
  pane += ShellQuote(kBegin);
  pane += "\n(cd ";
  pane += ShellQuote(cwd);
  pane += " && ";
  pane += command;
  pane +=
      ")\n"
      "status=$?\n"
      "printf '[exit %d]\\r\\n' \"$status\"\n"
      "sleep 120\n";
  WriteFile(scratch / "pane.sh", pane);
  Tmux tmux;
  RunResult started =
      tmux.Command({"new-session", "-d", "-s", "pane", "-x", std::to_string(kPaneWidth), "-y",
                    std::to_string(kPaneHeight), "sh " + ShellQuote(scratch / "pane.sh")});
  if (started.status != 0) {
    ADD_FAILURE() << "tmux new-session failed: " << started.err;
    return screen;
  }
  const std::string rawPath = scratch / "raw";
  RunResult piped =
      tmux.Command({"pipe-pane", "-o", "-t", "pane", "cat >> " + ShellQuote(rawPath)});
  EXPECT_EQ(piped.status, 0) << piped.err;
  WriteFile(go, "");

  // Bounded wait: the run takes well under a second; 20 seconds leave room for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string capture;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    capture = tmux.Command({"capture-pane", "-p", "-t", "pane"}).out;
    std::string raw = Exists(rawPath) ? ReadFile(rawPath) : "";
    if (capture.find("[exit ") != std::string::npos && raw.find("[exit ") != std::string::npos) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended) << "parlowen did not end within 20 seconds; the pane shows:\n" << capture;
  screen.lines = Rows(capture);
  std::string raw = Exists(rawPath) ? ReadFile(rawPath) : "";
  size_t begin = raw.find(kBegin);
  EXPECT_NE(begin, std::string::npos) << "the pane's output was not captured";
  if (begin != std::string::npos) screen.raw = raw.substr(begin + std::string(kBegin).size());
  return screen;
}

// The screen holds exactly the lines and the exit line, from the top; the program wrote the
// clear sequence and the lines with CR LF, nothing more.
void ExpectScreen(const Screen& screen, const std::vector<std::string>& lines, int status) {
  std::vector<std::string> expected = lines;
  expected.push_back("[exit " + std::to_string(status) + "]");
  EXPECT_EQ(screen.lines, expected);
  EXPECT_EQ(screen.raw, kClearScreen + CrLf(lines) + "[exit " + std::to_string(status) + "]\r\n");
}

TEST(Terminal, UsageScreenFromTheTopOfACleanedScreen) {
  TempDir dir;
  Screen screen = RunInPane(dir.Path(), {});
  ExpectScreen(screen, testsupport::UsageScreenLines(), 0);
}

// A send and the receive runs at the other end, each on its own screen: the programs the send
// runs (the interpreter, Split, the relay tool) add nothing to it.
TEST(Terminal, SendAndReceiveScreens) {
  Network net;
  net.AddNode(1);
  net.AddNode(7);
  // relaynet writes the directory into the node's configuration in capitals.
  std::string nsv7 = DosPath(net.NsvDir(7)) + "\\";
  for (char& c : nsv7) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  Screen empty = RunInPane(net.NodeDir(7), {"-r"});
  ExpectScreen(
      empty,
      {kBanner, "", "Recieving Mode Activated!", "Reading Recvzip Config...Net Num:-> 0...Done.",
       "Non-Source Verified Files Dir.:-> " + nsv7, "Checking For Recieved File(s)...NOT FOUND."},
      0);

  const std::string data = RandomBytes(70000, 6);
  WriteFile(net.NodeDir(1) + "/REPORT.ZIP", data);
  Screen send = RunInPane(net.NodeDir(1), {"-s", "7", "report.zip"});
  ExpectScreen(send,
               {kBanner, "", "Reading Recvzip Config...Net Num:-> 0...Done.",
                "Sending report.zip to Node 7. Parts:-> 3", "Sending....",
                "report.zip has been sent to node 7. Parts:-> 3"},
               0);

  ASSERT_EQ(net.Deliver({"--only", "*.HDR"}).status, 0);
  Screen waiting = RunInPane(net.NodeDir(7), {"-r"});
  ExpectScreen(
      waiting,
      {kBanner, "", "Recieving Mode Activated!", "Reading Recvzip Config...Net Num:-> 0...Done.",
       "Non-Source Verified Files Dir.:-> " + nsv7, "Checking For Recieved File(s)...FOUND.",
       "File Name is REPORT.ZIP", "Waiting for parts of REPORT.ZIP: 0 of 3 here."},
      0);

  ASSERT_EQ(net.Deliver().status, 0);
  Screen joined = RunInPane(net.NodeDir(7), {"-r"});
  ExpectScreen(
      joined,
      {kBanner, "", "Recieving Mode Activated!", "Reading Recvzip Config...Net Num:-> 0...Done.",
       "Non-Source Verified Files Dir.:-> " + nsv7, "Checking For Recieved File(s)...FOUND.",
       "File Name is REPORT.ZIP"},
      0);
  EXPECT_EQ(ReadFile(net.NsvDir(7) + "/REPORT.ZIP"), data);
}

}  // namespace
