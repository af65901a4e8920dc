// The run's log (PARLOWEN_LOG): whole lines of one layout from runs that overlap, every console
// line as it was shown, the commands with their ends, one plain line for what became of each
// file; and a log that cannot be written, which the console names once while the run goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
using Lines = std::vector<std::string>;

struct LogLine {
  char kind;
  std::string pid;
  std::string mode;
  std::string text;
};

bool Digits(const std::string& text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Reads a line of the layout "M DD Mon HH:MM:SS [PID] MODE TEXT": the kind of line, the date
// and time, the process, the mode; an empty console line has no blank after the mode, and no
// line holds a control character. False when the line is not in the layout.
bool ParseLine(const std::string& line, LogLine& parsed) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (line.size() < 24 || std::string("=-$+").find(line[0]) == std::string::npos) return false;
  const std::string month = line.substr(5, 3);
  const bool stamp = line[1] == ' ' && Digits(line, 2, 2) && line[4] == ' ' &&
                     kMonths.find(month) % 3 == 0 && kMonths.find(month) != std::string::npos &&
                     line[8] == ' ' && Digits(line, 9, 2) && line[11] == ':' &&
                     Digits(line, 12, 2) && line[14] == ':' && Digits(line, 15, 2) &&
                     line[17] == ' ' && line[18] == '[';
  const size_t close = line.find("] ", 19);
  if (!stamp || close == std::string::npos || close == 19 || !Digits(line, 19, close - 19)) {
    return false;
  }
  const std::string mode = line.substr(close + 2, 2);
  if (mode != "-r" && mode != "-s" && mode != "-p" && mode != "--") return false;
  const size_t textAt = close + 4;
  if (line.size() > textAt && (line[textAt] != ' ' || line.size() == textAt + 1)) return false;
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  }
  parsed = {line[0], line.substr(19, close - 19), mode,
            line.size() > textAt ? line.substr(textAt + 1) : ""};
  return true;
}

Lines SplitLines(const std::string& text, const std::string& end) {
  Lines lines;
  size_t at = 0;
  for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size()) {
    lines.push_back(text.substr(at, next - at));
  }
  EXPECT_EQ(at, text.size()) << "a last line without its end";
  return lines;
}

// The log's lines, each checked against the layout.
std::vector<LogLine> ReadLog(const std::string& path) {
  std::vector<LogLine> lines;
  for (const std::string& line : SplitLines(ReadFile(path), "\n")) {
    LogLine parsed{};
    EXPECT_TRUE(ParseLine(line, parsed)) << "not in the layout: " << line;
    if (!parsed.pid.empty()) lines.push_back(parsed);
  }
  return lines;
}

// The texts of one kind of line, of every run or of one process.
Lines Texts(const std::vector<LogLine>& log, char kind, const std::string& pid = "") {
  Lines texts;
  for (const LogLine& line : log) {
    if (line.kind == kind && (pid.empty() || line.pid == pid)) texts.push_back(line.text);
  }
  return texts;
}

// The process of the run whose start line ends with `started` (its words and directory).
std::string PidOf(const std::vector<LogLine>& log, const std::string& started) {
  for (const LogLine& line : log) {
    if (line.kind == '=' && line.text.ends_with(started)) return line.pid;
  }
  ADD_FAILURE() << "no run " << started;
  return "";
}

std::string NodeDos(const Network& net, int node) {
  return Upper(DosPath(net.NodeDir(node))) + "\\";
}

// The log's line of the receipt a destination sends for the join of the file that the node sent
// (its identity the first word of the file's line in the node's record of sent transfers), under
// the reply's name: the CRC-32 of the identity.
std::string ReceiptLine(const Network& net, int sender, const std::string& file) {
  const std::string record = ReadFile(net.NsvDir(sender) + "/" + testsupport::kSentRecordName);
  const size_t line = record.find("\\" + file + "\r\n");
  const size_t last = line == std::string::npos ? line : record.rfind("\r\n", line);
  const size_t from = last == std::string::npos ? 0 : last + 2;
  const std::string identity = record.substr(from, record.find(' ', from) - from);
  return "receipt of " + file + " (transfer " + identity + ") sent to node " +
         std::to_string(sender) + " as " + testsupport::Hex8(testsupport::PlainCrc32(identity)) +
         ".PWR";
}

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Several runs at once, on one node and on others, into one log: nodes 1 to 6 each send a file
// of 10 parts to node 8, node 1 another to node 2, and node 8 joins a file that node 9 sent it.
TEST(RunLog, RunsAtOnceWriteWholeLinesAndEveryOutcome) {
  Network net;
  for (int node = 1; node <= 9; ++node) net.AddNode(node);
  const std::string log = net.Root() + "/parlowen.log";
  struct Send {
    int from;
    int to;
    std::string file;
  };
  std::vector<Send> sends;
  for (int node = 1; node <= 6; ++node)
    sends.push_back({node, 8, Concat({"F", std::to_string(node), ".ZIP"})});
  sends.push_back({1, 2, "G1.ZIP"});
  for (const Send& send : sends) {
    WriteFile(net.NodeDir(send.from) + "/" + send.file, RandomBytes(300000, send.to));
  }
  WriteFile(net.NodeDir(9) + "/J.ZIP", RandomBytes(150000, 9));
  ASSERT_EQ(net.Parlowen(9, {"-s", "8", "J.ZIP"}).status, 0);
  ASSERT_EQ(net.Deliver().status, 0);

  RunOptions options;
  SetVar(options.env, "PARLOWEN_LOG", log);
  std::vector<std::pair<int, std::string>> runs;
  std::vector<Lines> expected;
  size_t outcomes = 0;
  for (const Send& send : sends) {
    runs.push_back({send.from, "-s " + std::to_string(send.to) + " " + send.file});
    expected.push_back({"sent " + send.file + " to node " + std::to_string(send.to) +
                        ": 300000 bytes, 10 part(s)"});
  }
  runs.push_back({8, "-r"});
  expected.push_back({"joined J.ZIP: 150000 bytes, 5 part(s)", ReceiptLine(net, 9, "J.ZIP")});
  for (const Lines& some : expected) outcomes += some.size();
  std::vector<std::vector<std::string>> commands;
  for (const auto& [node, words] : runs) {
    commands.push_back({"/bin/sh", "-c", "cd " + net.NodeDir(node) + " && exec parlowen " + words});
  }
  const std::vector<RunResult> results = RunAtOnce(commands, options);

  const std::vector<LogLine> lines = ReadLog(log);
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& [node, words] = runs[i];
    SCOPED_TRACE(words);
    ASSERT_EQ(results[i].status, 0) << results[i].err;
    const std::string pid = PidOf(lines, "parlowen " + words + " in " + NodeDos(net, node));
    // Each console line as it was shown, in its order.
    EXPECT_EQ(Texts(lines, '-', pid), SplitLines(results[i].err, "\r\n"));
    const Lines ends = Texts(lines, '=', pid);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], "start: parlowen " + std::string(PARLOWEN_VERSION) + ": parlowen " + words +
                           " in " + NodeDos(net, node));
    EXPECT_EQ(ends[1], "end: exit status 0");
    EXPECT_EQ(Texts(lines, '+', pid), expected[i]);
    for (const LogLine& line : lines) {
      if (line.pid == pid) {
        EXPECT_EQ(line.mode, words.substr(0, 2));
      }
    }
  }
  EXPECT_EQ(Texts(lines, '+').size(), outcomes);
  // Every command, with its end: the header and the 10 parts of G1.ZIP went out.
  const Lines commandsRun =
      Texts(lines, '$', PidOf(lines, "parlowen -s 2 G1.ZIP in " + NodeDos(net, 1)));
  EXPECT_TRUE(Has(commandsRun, "exec /c Recvzip -n2 G1.HDR>NUL: exit 0"));
  for (int part = 0; part < 10; ++part) {
    EXPECT_TRUE(Has(commandsRun, "exec /c Recvzip -n2 " + NodeDos(net, 1) + "G1.00" +
                                     std::to_string(part) + ">NUL: exit 0"))
        << part;
  }
}

// The outcome of each kind, in the order the runs reached them: a whole send, a file waiting for
// its parts and then joined, a header left alone, a staged set-up and its steps.
TEST(RunLog, OneLineForWhatBecameOfEachFile) {
  Network net;
  for (int node : {1, 3, 7}) net.AddNode(node);
  const std::string log = net.Root() + "/parlowen.log";
  auto run = [&](int node, const std::vector<std::string>& words, const std::string& date,
                 int status) {
    RunOptions options = net.OptionsFor(node);
    SetVar(options.env, "PARLOWEN_LOG", log);
    RunResult result = RunParlowen(words, options, Faketime(date));
    EXPECT_EQ(result.status, status) << result.err;
  };
  WriteFile(net.NodeDir(1) + "/REPORT.ZIP", RandomBytes(100000, 5));
  WriteFile(net.NodeDir(1) + "/MAP.ZIP", RandomBytes(40000, 6));
  run(1, {"-s", "7", "REPORT.ZIP"}, "2026-05-01", 0);
  ASSERT_EQ(net.Deliver({"--except", "REPORT.003"}).status, 0);
  WriteFile(net.NsvDir(7) + "/EVIL.HDR", "EVIL.ZIP>NUL\r\n10\r\n");
  run(7, {"-r"}, "2026-05-01", 0);
  ASSERT_EQ(net.Deliver().status, 0);
  std::filesystem::remove(net.NsvDir(7) + "/EVIL.HDR");
  run(7, {"-r"}, "2026-05-01", 0);
  run(1, {"-p", "3", "MAP.ZIP"}, "2026-05-01", 1);
  run(1, {"-r"}, "2026-05-02", 0);
  run(1, {"-r"}, "2026-05-02", 0);
  run(1, {"-r"}, "2026-05-03", 0);
  run(1, {"-r"}, "2026-05-04", 0);

  const std::vector<LogLine> lines = ReadLog(log);
  const Lines outcomes = Texts(lines, '+');
  const Lines expected = {
      "sent REPORT.ZIP to node 7: 100000 bytes, 4 part(s)",
      "left alone EVIL.HDR: the file name is not a plain DOS name",
      "waiting REPORT.ZIP: 3 of 4 parts here",
      "joined REPORT.ZIP: 100000 bytes, 4 part(s)",
      ReceiptLine(net, 1, "REPORT.ZIP"),
      "set up MAP.ZIP for node 3: 2 part(s), one a day from the next -r on a later day: the last "
      "step on 4 May 2026 at the soonest",
      "part 1 of 2 of MAP.ZIP sent to node 3",
      "waiting MAP.ZIP: its next step is due on a later day",
      "part 2 of 2 of MAP.ZIP sent to node 3",
      "transfer finished MAP.ZIP: 2 part(s) and the rejoin header sent to node 3",
  };
  EXPECT_EQ(outcomes, expected);
  // The date of each line is the run's own.
  const std::string lastLine =
      ReadFile(log).substr(ReadFile(log).rfind("\n", ReadFile(log).size() - 2) + 1);
  EXPECT_EQ(lastLine.substr(0, 17), "= 04 May 12:00:00") << lastLine;
}

// A log that cannot be written: one line of Parlowen's own on the console, first, and the run
// does all its work as without a log.
// A staged set-up gives the transfer's length: a step a part and one for the rejoin header, the
// first on the next day, across a month's or a year's end and a leap day.
TEST(RunLog, ASetUpGivesTheDayOfTheLastStep) {
  struct Case {
    const char* date;
    size_t size;
    const char* line;
  };
  const Case cases[] = {
      {"2026-12-31", 3 * 30720,
       "3 part(s), one a day from the next -r on a later day: the last "
       "step on 4 January 2027 at the soonest"},
      {"2028-02-27", 100,
       "1 part(s), one a day from the next -r on a later day: the last step "
       "on 29 February 2028 at the soonest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    Network net;
    net.AddNode(1);
    RunOptions options = net.OptionsFor(1);
    const std::string log = net.Root() + "/parlowen.log";
    SetVar(options.env, "PARLOWEN_LOG", log);
    WriteFile(net.NodeDir(1) + "/MAP.ZIP", RandomBytes(c.size, 2));
    EXPECT_EQ(RunParlowen({"-p", "3", "MAP.ZIP"}, options, Faketime(c.date)).status, 1);
    EXPECT_EQ(Texts(ReadLog(log), '+'), Lines{"set up MAP.ZIP for node 3: " + std::string(c.line)});
  }
}

TEST(RunLog, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::string log;  // relative to the network's root, or absolute
    int dosError;     // 0: a name too long
  };
  const Case cases[] = {
      {"a directory", "logdir", 5},
      {"a full disk", "/dev/full", 101},
      {"a missing directory", "nodir/parlowen.log", 2},
      {"a read-only file", "readonly.log", 5},
      {"a FIFO that no one reads", "log.fifo", 5},
      {"a name of 300 characters", std::string(300, 'L'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Network net;
    for (int node : {1, 7}) net.AddNode(node);
    MakeDirs(net.Root() + "/logdir");
    WriteFile(net.Root() + "/readonly.log", "");
    std::filesystem::permissions(net.Root() + "/readonly.log", std::filesystem::perms::owner_read);
    ASSERT_EQ(mkfifo((net.Root() + "/log.fifo").c_str(), 0644), 0);
    const std::string log = c.log[0] == '/' ? c.log : net.Root() + "/" + c.log;
    WriteFile(net.NodeDir(1) + "/REPORT.ZIP", RandomBytes(100000, 7));
    RunOptions options = net.OptionsFor(1);
    SetVar(options.env, "PARLOWEN_LOG", log);
    // A run that waited for a reader would be stopped after 20 seconds.
    const RunResult sent = RunParlowen({"-s", "7", "REPORT.ZIP"}, options, {"timeout", "20"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    const Lines console = SplitLines(sent.err, "\r\n");
    ASSERT_FALSE(console.empty());
    if (c.dosError == 0) {
      EXPECT_EQ(console[0], "Log " + log.substr(0, 60) +
                                "... cannot be written: its name is longer than 255 characters; "
                                "the run goes on without it.");
      EXPECT_FALSE(Exists(log.substr(0, 255))) << "the log went to the name cut short";
    } else {
      EXPECT_EQ(console[0], "Log " + log + " cannot be written: DOS error " +
                                std::to_string(c.dosError) + "; the run goes on without it.");
    }
    EXPECT_EQ(console[1], "Parlowen Version .1    Tarn #1 @7653");
    EXPECT_EQ(console.back(), "REPORT.ZIP has been sent to node 7. Parts:-> 4");
    EXPECT_EQ(sent.err.find("cannot be written", sent.err.find("cannot be written") + 1),
              std::string::npos)
        << "said once";
    ASSERT_EQ(net.Deliver().status, 0);
    EXPECT_EQ(net.Parlowen(7, {"-r"}).status, 0);
    EXPECT_EQ(ReadFile(net.NsvDir(7) + "/REPORT.ZIP"), RandomBytes(100000, 7));
  }
}

// A log that stops being writable in the middle of a console line: the line ends as it would, and
// the console names the log right after it.
TEST(RunLog, ALogLostMidLineIsSaidAfterTheLine) {
  Network net;
  for (int node : {1, 7}) net.AddNode(node);
  const std::string log = net.Root() + "/parlowen.log";
  const std::string interpreter = net.Root() + "/interpreter.sh";
  // The first part's command makes the log read-only, while the console shows "Sending".
  WriteFile(interpreter, "#!/bin/sh\ncase \"$1\" in *.000*) chmod a-w '" + log +
                             "';; esac\nexec '" + BinDir() + "/doscmd' \"$@\"\n");
  std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
  WriteFile(net.NodeDir(1) + "/REPORT.ZIP", RandomBytes(100000, 8));
  RunOptions options = net.OptionsFor(1);
  SetVar(options.env, "PARLOWEN_LOG", log);
  SetVar(options.env, "COMSPEC", interpreter);
  const RunResult sent = RunParlowen({"-s", "7", "REPORT.ZIP"}, options, {});
  EXPECT_EQ(sent.status, 0) << sent.err;
  const Lines console = SplitLines(sent.err, "\r\n");
  const Lines tail = {"Sending REPORT.ZIP to Node 7. Parts:-> 4", "Sending.....",
                      "Log " + log + " cannot be written: DOS error 5; the run goes on without it.",
                      "REPORT.ZIP has been sent to node 7. Parts:-> 4"};
  ASSERT_GE(console.size(), tail.size());
  EXPECT_EQ(Lines(console.end() - 4, console.end()), tail) << sent.err;
  // What was written before stays whole; the last line is the console line before the parts.
  const std::vector<LogLine> lines = ReadLog(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "Sending REPORT.ZIP to Node 7. Parts:-> 4");
}

// The rotation that ships with the package (packaging/logrotate/parlowen), forced between two runs:
// the first run's lines stay whole in the rotated file, and the second run starts a new log.
TEST(RunLog, TheShippedRotationKeepsEveryLine) {
  const std::string logrotate = "/usr/sbin/logrotate";
  if (!Exists(logrotate)) GTEST_SKIP() << "no " << logrotate;
  Network net;
  net.AddNode(7);
  const std::string logs = net.Root() + "/logs";
  MakeDirs(logs);
  std::string config = ReadFile(SourceDir() + "/packaging/logrotate/parlowen");
  const std::string shipped = "/var/log/parlowen/*.log";
  ASSERT_NE(config.find(shipped), std::string::npos);
  config.replace(config.find(shipped), shipped.size(), logs + "/*.log");
  WriteFile(net.Root() + "/logrotate.conf", config);
  RunOptions options = net.OptionsFor(7);
  SetVar(options.env, "PARLOWEN_LOG", logs + "/n7.log");
  const RunResult first = RunParlowen({"-r"}, options, {});
  const RunResult rotated = testsupport::Run(
      {logrotate, "-f", "-s", net.Root() + "/state", net.Root() + "/logrotate.conf"});
  ASSERT_EQ(rotated.status, 0) << rotated.err;
  const RunResult second = RunParlowen({"-R"}, options, {});
  ASSERT_EQ(ListDir(logs), (Lines{"n7.log", "n7.log.1"}));
  const std::vector<LogLine> before = ReadLog(logs + "/n7.log.1");
  const std::vector<LogLine> after = ReadLog(logs + "/n7.log");
  EXPECT_EQ(Texts(before, '-'), SplitLines(first.err, "\r\n"));
  EXPECT_EQ(Texts(after, '-'), SplitLines(second.err, "\r\n"));
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().text.rfind("start: ", 0), 0u);
}

}  // namespace
