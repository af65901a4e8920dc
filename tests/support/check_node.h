// A node of the simulated network as parlowen-check and the operator's runs meet it: the node's
// run options and the check's words, for one case of an operator's mistake to change, and the
// helpers that find a line of a program's output by its fragments.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace testsupport {

inline constexpr int kCheckNode = 1;
inline constexpr int kCheckOther = 7;

// The lines of an output, each without its CR LF or LF.
inline std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Whether the line holds every fragment, in order.
inline bool LineHolds(const std::string& line, const std::vector<std::string>& fragments) {
  size_t at = 0;
  for (const std::string& fragment : fragments) {
    at = line.find(fragment, at);
    if (at == std::string::npos) return false;
    at += fragment.size();
  }
  return true;
}

// The line of the output that holds every fragment, in order; "" when none does.
inline std::string LineWith(const std::string& out, const std::vector<std::string>& fragments) {
  for (const std::string& line : OutputLines(out)) {
    if (LineHolds(line, fragments)) return line;
  }
  return "";
}

// The problem lines of a report.
inline int ProblemLines(const std::string& out) {
  int count = 0;
  for (const std::string& line : OutputLines(out)) count += line.rfind("problem: ", 0) == 0 ? 1 : 0;
  return count;
}

// A node 1 of a network of nodes 1 and 7, its run's options and the check's words.
struct CheckNode {
  Network net;
  RunOptions options;
  std::vector<std::string> words;

  CheckNode() {
    net.AddNode(kCheckNode);
    net.AddNode(kCheckOther);
    options = net.OptionsFor(kCheckNode);
  }
  std::string Dir() const { return net.NodeDir(kCheckNode); }
  std::string DosDir() const { return Upper(DosPath(Dir())); }
  std::string Config() const { return Dir() + "/Recvzip.CFG"; }
  std::string DosConfig() const { return DosDir() + "\\RECVZIP.CFG"; }
  std::string DosNsv() const { return DosDir() + "\\NSV\\"; }

  // A directory of the node where the check and the run then start, away from its files.
  void RunIn(const std::string& sub) {
    MakeDirs(Dir() + "/" + sub);
    options.cwd = Dir() + "/" + sub;
  }
  // The hook's settings of this node, in hook.conf, without the keys left out, and with the
  // lines given added.
  std::string WriteHookSettings(const std::string& inbound,
                                const std::vector<std::string>& leaveOut = {},
                                const std::vector<std::string>& more = {}) const {
    MakeDirs(Dir() + "/IN");
    std::string text = "# node 1\n";
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"PARLOWEN_BIN", BinDir()},
                                                          {"NODE_DIR", Dir()},
                                                          {"INBOUND", inbound},
                                                          {"LOG", Dir() + "/hook.log"}}) {
      bool left = false;
      for (const std::string& out : leaveOut) left = left || out == key;
      if (!left) text += key + "=" + value + "\n";
    }
    for (const std::string& line : more) text += line + "\n";
    WriteFile(Dir() + "/hook.conf", text);
    return Dir() + "/hook.conf";
  }
  std::string WriteBinkdConfig(const std::string& inbound, const std::string& settings) const {
    WriteFile(Dir() + "/binkd.cfg", "address 1:1/1@parlonet\ninbound " + inbound + "\nexec \"" +
                                        SourceDir() + "/scripts/parlowen-binkd-hook " + settings +
                                        "\" *\n");
    return Dir() + "/binkd.cfg";
  }
  // A staged transfer of MAP.GIF to node 7, set up in the node's directory.
  void StageMap() const {
    WriteFile(Dir() + "/MAP.GIF", RandomBytes(40000, 7));
    const RunResult staged =
        net.Parlowen(kCheckNode, {"-p", std::to_string(kCheckOther), "MAP.GIF"});
    // A set-up ends with exit status 1, as the first design's did.
    ASSERT_EQ(staged.status, 1) << staged.err;
    ASSERT_TRUE(Exists(Dir() + "/MAP.STG")) << staged.err;
  }

  RunResult Check() const {
    std::vector<std::string> argv = {BinDir() + "/parlowen-check"};
    argv.insert(argv.end(), words.begin(), words.end());
    return Run(argv, options);
  }
};

// A mistake an operator makes in setting a node up, and the problem line parlowen-check must
// give for it: the fragments of the line, in order (the subject, what was found, the fix).
struct CheckMistake {
  const char* name;
  std::function<void(CheckNode&)> make;
  std::function<std::vector<std::string>(const CheckNode&)> line;
};

// Each mistake at a node of its own: its line and exit status 1; under -q the line again and no
// ok line.
inline void ExpectEachMistakeFound(const std::vector<CheckMistake>& mistakes) {
  for (const CheckMistake& mistake : mistakes) {
    SCOPED_TRACE(mistake.name);
    CheckNode node;
    mistake.make(node);
    const RunResult result = node.Check();
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(LineWith(result.out, mistake.line(node)), "") << result.out << result.err;
    node.words.insert(node.words.begin(), "-q");
    const RunResult quiet = node.Check();
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(LineWith(quiet.out, mistake.line(node)), "") << quiet.out;
    EXPECT_EQ(LineWith(quiet.out, {"ok: "}), "") << quiet.out;
  }
}

}  // namespace testsupport
