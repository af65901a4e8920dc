// The hook's settings as parlowen-check takes them apart, by the hook's own list of keys.
#include "check/hook_settings.h"

#include <gtest/gtest.h>

namespace {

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
  EXPECT_EQ(settings.Values.at("PARLOWEN_BIN"), "/usr/bin");
  // The last line of a key counts; one pair of quotes is taken off, a backslash stays.
  EXPECT_EQ(settings.Values.at("RECVZIP"), "D:\\N7\\OTHER.CFG");
  EXPECT_EQ(settings.LineOf.at("RECVZIP"), 6);
  EXPECT_EQ(settings.Values.at("PARLOWEN_DRIVES"), "C=/;D=/home/op/bbs");
  EXPECT_EQ(settings.Values.at("LOG"), "");
  EXPECT_EQ(settings.Values.at("NODE_DIR"), "/home/op/bbs/n7");  // no line end after it
  EXPECT_EQ(settings.Values.count("INBOUND"), 0u);
  const std::vector<std::pair<int, std::string>> bad = {
      {7, "INBOUND /home/op/bbs/n7/IN"}, {8, "export LOG=/tmp/x"}, {9, "=empty key"}};
  EXPECT_EQ(settings.BadLines, bad);
}

}  // namespace
