// The hook's settings and binkd's configuration as parlowen-check takes them apart.
#include "check/node_files.h"

#include <gtest/gtest.h>

namespace {

// Feeds each parser one text that mixes good lines with ones to be skipped or refused, then
// compares values and line numbers. The line numbers in the expectations depend on the order of
// the strings in the input, so adding or moving a line there means renumbering them.
TEST(HookSettings, KeyValueLinesQuotesCommentsAndBadLines) {
  const HookSettings settings = ParseHookSettings(
      "# node 7\r\n"
      "PARLOWEN_BIN=/usr/bin\r\n"
      "\n"
      "RECVZIP='D:\\N7\\Recvzip.CFG'\n"
      "PARLOWEN_DRIVES=\"C=/;D=/home/op/bbs\"\n"
      "RECVZIP=D:\\N7\\OTHER.CFG\n"
      "INBOUND /home/op/bbs/n7/IN\n"
      "export LOG=/tmp/x\n"
      "=empty key\n"
      "LOG=\n"
      "  \t\n"
      "NODE_DIR=/home/op/bbs/n7");
  // This line ends in CR LF, so the match also shows that the CR is taken off.
  EXPECT_EQ(settings.Values.at("PARLOWEN_BIN"), "/usr/bin");
  // The last line of a key counts; one pair of quotes is taken off, a backslash stays.
  EXPECT_EQ(settings.Values.at("RECVZIP"), "D:\\N7\\OTHER.CFG");
  EXPECT_EQ(settings.LineOf.at("RECVZIP"), 6);
  EXPECT_EQ(settings.Values.at("PARLOWEN_DRIVES"), "C=/;D=/home/op/bbs");
  EXPECT_EQ(settings.Values.at("LOG"), "");
  EXPECT_EQ(settings.Values.at("NODE_DIR"), "/home/op/bbs/n7");  // no line end after it
  EXPECT_EQ(settings.Values.count("INBOUND"), 0u);
  // Bad lines keep file order and their whole text.
  const std::vector<std::pair<int, std::string>> bad = {
      {7, "INBOUND /home/op/bbs/n7/IN"}, {8, "export LOG=/tmp/x"}, {9, "=empty key"}};
  EXPECT_EQ(settings.BadLines, bad);
}

TEST(BinkdConfig, InboundAndTheExecLinesThatRunTheHook) {
  const BinkdConfig config = ParseBinkdConfig(
      "domain mynet /bbs/n7/OUTB 1\n"
      "inbound /bbs/n7/OLD\n"
      "inbound   /bbs/n7/IN   # the last one counts\n"
      "inbound-nonsecure\t/bbs/n7/IN\n"
      "# exec \"/usr/bin/parlowen-binkd-hook /bbs/n7/commented.conf\" *\n"
      "exec \"/usr/bin/tosser -x\" *.pkt\n"
      "exec \"/usr/bin/parlowen-binkd-hook /bbs/n7/hook.conf\" *\n"
      "exec \"/opt/parlowen-binkd-hook\" *\n");
  // The second inbound line replaces OLD, and neither the run of blanks nor the trailing comment
  // gets into the path.
  EXPECT_EQ(config.Inbound, "/bbs/n7/IN");
  EXPECT_EQ(config.InboundLine, 3);
  EXPECT_EQ(config.NonsecureInbound, "/bbs/n7/IN");
  EXPECT_EQ(config.NonsecureLine, 4);
  ASSERT_EQ(config.HookRuns.size(), 2u);
  EXPECT_EQ(config.HookRuns[0].Line, 7);
  EXPECT_EQ(config.HookRuns[0].Hook, "/usr/bin/parlowen-binkd-hook");
  EXPECT_EQ(config.HookRuns[0].Settings, "/bbs/n7/hook.conf");
  EXPECT_EQ(config.HookRuns[1].Hook, "/opt/parlowen-binkd-hook");
  EXPECT_EQ(config.HookRuns[1].Settings, "");
}

}  // namespace
