// parlowen-check end to end at a binkp node's hook and binkd: the mistakes of the hook's settings
// and of binkd's configuration, and the one judgement of the settings that the hook and the
// check share: every line the hook refuses, the check names with the hook's words.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "check/hook_settings.h"
#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

TEST(Check, EachHookAndBinkdMistakeGivesItsLine) {
  ExpectEachMistakeFound({
      {"hook settings without INBOUND",
       [](CheckNode& n) {
         n.words = {"--hook", n.WriteHookSettings(n.Dir() + "/IN", {"INBOUND"})};
       },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: hook settings " + n.Dir() +
                     "/hook.conf: no INBOUND: the hook stops before it runs -r",
                 "; fix: add INBOUND="};
       }},
      {"binkd's inbound not the hook's",
       [](CheckNode& n) {
         MakeDirs(n.Dir() + "/OTHER");
         const std::string settings = n.WriteHookSettings(n.Dir() + "/OTHER");
         n.words = {"--binkd", n.WriteBinkdConfig(n.Dir() + "/IN", settings), "--hook", settings};
       },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: " + n.Dir() + "/binkd.cfg, line 2: binkd's inbound " + n.Dir() +
                     "/IN is not the hook's INBOUND " + n.Dir() + "/OTHER",
                 "; fix: make them the same directory"};
       }},

  });
}

// What a program says of each line of the settings: the text after "PREFIX N: " up to the end,
// or up to "; fix: ", by line number.
std::map<int, std::vector<std::string>> LinesJudged(const std::string& out,
                                                    const std::string& prefix) {
  std::map<int, std::vector<std::string>> judged;
  for (const std::string& line : OutputLines(out)) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t colon = line.find(": ", prefix.size());
    if (colon == std::string::npos) continue;
    std::string what = line.substr(colon + 2);
    what = what.substr(0, what.find("; fix: "));
    judged[std::stoi(line.substr(prefix.size(), colon - prefix.size()))].push_back(what);
  }
  return judged;
}

// The same settings to the hook and to parlowen-check --hook: the same lines refused, each in
// the same words, and those lines only.
TEST(Check, TheHookAndTheCheckRefuseTheSameSettingsLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> refused;
  };
  CheckNode node;
  MakeDirs(node.Dir() + "/IN");
  const std::vector<std::string> good = {"PARLOWEN_BIN=" + BinDir(), "NODE_DIR=" + node.Dir(),
                                         "INBOUND=" + node.Dir() + "/IN",
                                         "LOG=" + node.Dir() + "/hook.log"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> lines = good;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const std::vector<Case> cases = {
      {"keys and forms",
       with({"LOKC_WAIT=300", "COLOUR=blue", "LOCK_WAIT=forever", "RECVZIP='D:\\N1\\Recvzip.CFG",
             "INBOUND " + node.Dir() + "/IN", "export WWIV_NET=0", "  PARLOWEN_LOG=\"p.log\"  ",
             "   # an indented comment", "WWIV_NET=0"}),
       {5, 6, 7, 8, 9, 10}},
      {"values against the host",
       {"PARLOWEN_BIN=/usr", "NODE_DIR=" + node.Dir() + "/missing",
        "INBOUND=" + node.Dir() + "/missing-in", "LOG=" + node.Dir() + "/no/such/dir/hook.log",
        "LOCK_WAIT=3601"},
       {1, 2, 3, 4, 5}},
      {"the edges of a form",
       with({"LOCK_WAIT=0300", "LOCK_WAIT=\"\"", "WWIV_NET=''", "RECVZIP=\"", "LOCK_WAIT=3600"}),
       {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (const std::string& line : c.lines) text += line + "\n";
    const std::string settings = node.Dir() + "/hook.conf";
    WriteFile(settings, text);
    const RunResult hook =
        testsupport::Run({SourceDir() + "/scripts/parlowen-binkd-hook", settings}, node.options);
    EXPECT_EQ(hook.status, 1) << hook.err;
    node.words = {"--hook", settings};
    const RunResult check = node.Check();
    EXPECT_EQ(check.status, 1) << check.out;
    const auto byHook = LinesJudged(hook.err, "parlowen-binkd-hook: " + settings + ", line ");
    const auto byCheck = LinesJudged(check.out, "problem: hook settings " + settings + ", line ");
    EXPECT_EQ(byCheck, byHook) << "hook:\n" << hook.err << "check:\n" << check.out;
    std::vector<int> refused;
    for (const auto& [line, what] : byHook) refused.push_back(line);
    EXPECT_EQ(refused, c.refused) << hook.err;
  }
}

// The manual page lists the hook's keys for the reader: the keys of the list, in its order.
TEST(Check, TheHooksManualPageListsTheKeysOfTheList) {
  const std::string page = ReadFile(SourceDir() + "/docs/parlowen-binkd-hook.1");
  const size_t end = page.find("\n.SH OPTIONS");
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> listed;
  for (size_t at = page.find("\n.TP\n.B "); at < end; at = page.find("\n.TP\n.B ", at + 1)) {
    const size_t start = at + 8;
    const std::string word = page.substr(start, page.find('\n', start) - start);
    if (word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos) {
      listed.push_back(word);
    }
  }
  std::vector<std::string> keys;
  for (const HookSetting& setting : HookSettingList()) keys.push_back(setting.Key);
  EXPECT_EQ(listed, keys);
  EXPECT_FALSE(keys.empty());
}

}  // namespace
