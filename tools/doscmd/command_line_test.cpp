/*
 * Checks how a command line is cut, calling the parser directly without starting doscmd. Accepted
 * tails go through Parse, which strips the switch, cuts the line and copies the result into
 * standard strings that compare by content. Refused lines skip the switch step and are compared by
 * error code alone. The last test fills a line to its full length to try the limits of the
 * argument arrays.
 */
#include "doscmd/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using doscmd::ParseError;

// The defaults stand for a line without redirections, so a case names only the parts that it uses.
struct ParsedTail {
  std::string word;
  std::vector<std::string> args;
  std::string input = "";
  std::string output = "";
  bool append = false;
};

struct TailCase {
  const char* tail;
  ParsedTail expected;
};

// Uses EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not work
// in a function that returns one. After a failed parse the comparison in the test still runs.
ParsedTail Parse(const char* tail) {
  Joined line;
  EXPECT_TRUE(doscmd::LineAfterSwitch(tail, line)) << tail;
  // Left without initial values on purpose of the call below, which resets the whole structure
  // first.
  doscmd::CommandLine command;
  EXPECT_EQ(doscmd::ParseCommandLine(line, command), ParseError::kNone) << tail;
  ParsedTail parsed;
  parsed.word = command.Word.CStr();
  for (int i = 0; i < command.ArgCount; ++i) parsed.args.push_back(doscmd::Arg(command, i));
  parsed.input = command.InputFile.CStr();
  parsed.output = command.OutputFile.CStr();
  parsed.append = command.AppendOutput;
  return parsed;
}

// In "prog<in.txt a> out.txt b" the '<' ends the word and in.txt ends at the blank; the '>' ends
// the argument "a", the blank after the sign is skipped, and "b" becomes the second argument.
TEST(CommandLine, CutsEveryFormIntoWordArgumentsAndRedirections) {
  const TailCase cases[] = {
      // The tails the program hands over.
      {"/c Recvzip -n7 REPORT.HDR>NUL", {"Recvzip", {"-n7", "REPORT.HDR"}, "", "NUL"}},
      {"/c Split <SEND.HDR>NUL", {"Split", {}, "SEND.HDR", "NUL"}},
      {"/c Recvzip -n7 -m Message.KVT <Send.HDR>NUL",
       {"Recvzip", {"-n7", "-m", "Message.KVT"}, "Send.HDR", "NUL"}},
      {"/c copy C:\\NET\\IN\\BIG.0?\?/b C:\\NET\\IN\\BIG.ZIP>NUL",
       {"copy", {"C:\\NET\\IN\\BIG.0?\?/b", "C:\\NET\\IN\\BIG.ZIP"}, "", "NUL"}},
      {"/c del C:\\NET\\IN\\BIG.0?\?>NUL", {"del", {"C:\\NET\\IN\\BIG.0?\?"}, "", "NUL"}},
      {"/c Del C:\\BBS\\REPORT.003+>NUL", {"Del", {"C:\\BBS\\REPORT.003+"}, "", "NUL"}},
      {"/c Del Send.HDR>NUL", {"Del", {"Send.HDR"}, "", "NUL"}},
      // Redirections against a word on either side, with blanks after the sign, first on the
      // line, appending, and a later one replacing an earlier one.
      {"/c prog<in.txt a> out.txt b", {"prog", {"a", "b"}, "in.txt", "out.txt"}},
      {"/c <in.txt prog x", {"prog", {"x"}, "in.txt", ""}},
      {"/c prog a >>log.txt", {"prog", {"a"}, "", "log.txt", true}},
      {"/c prog >first.txt >>second.txt", {"prog", {}, "", "second.txt", true}},
      // The command word ends at '/'; arguments do not; blanks and tabs separate words.
      {"/c copy/b a+b c", {"copy", {"/b", "a+b", "c"}}},
      {"/c  Recvzip\t-n7   x/y ", {"Recvzip", {"-n7", "x/y"}}},
      {"/CSplit", {"Split", {}}},
      // An empty line, and a remark whose rest is never read.
      {"/c", {"", {}}},
      {"/c   ", {"", {}}},
      {"/c rem a | b & c > d", {"rem", {}}},
  };
  for (const TailCase& c : cases) {
    ParsedTail parsed = Parse(c.tail);
    // The word and arguments keep the letter case in which they were typed; only comparisons
    // elsewhere ignore it.
    EXPECT_EQ(parsed.word, c.expected.word) << c.tail;
    EXPECT_EQ(parsed.args, c.expected.args) << c.tail;
    EXPECT_EQ(parsed.input, c.expected.input) << c.tail;
    EXPECT_EQ(parsed.output, c.expected.output) << c.tail;
    EXPECT_EQ(parsed.append, c.expected.append) << c.tail;
  }
}

TEST(CommandLine, RefusesPipesChainsAndRedirectionsWithoutAFile) {
  // In "<>out" the '>' ends the input's name before it has a character. In ">>>out" the first two
  // signs mean append and the third does the same. In "x>NUL|y" the redirection itself is
  // accepted, and the '|' that ended its name is refused on the next turn.
  const std::pair<const char*, ParseError> cases[] = {
      {"dir | more", ParseError::kPipeOrChain},
      {"a&b", ParseError::kPipeOrChain},
      {"Recvzip -n7 x>NUL|y", ParseError::kPipeOrChain},
      {"prog >", ParseError::kNoRedirectFile},
      {"prog <  ", ParseError::kNoRedirectFile},
      {"prog <>out", ParseError::kNoRedirectFile},
      {"prog >>>out", ParseError::kNoRedirectFile},
  };
  // These lines have no "/c", as ParseCommandLine expects the switch to be gone.
  for (const auto& [line, error] : cases) {
    doscmd::CommandLine command;
    EXPECT_EQ(doscmd::ParseCommandLine(Joined(line), command), error) << line;
  }
}

TEST(CommandLine, TakesOnlyATailWithTheSwitch) {
  Joined line;
  EXPECT_TRUE(doscmd::LineAfterSwitch("/C del X", line));
  // The blank after the switch is still there; ParseCommandLine skips it as a blank between words.
  EXPECT_TRUE(line == " del X");
  EXPECT_FALSE(doscmd::LineAfterSwitch("del X", line));
  EXPECT_FALSE(doscmd::LineAfterSwitch("/k del X", line));
  EXPECT_FALSE(doscmd::LineAfterSwitch("", line));
}

TEST(CommandLine, ALineOfFullLengthKeepsEveryArgument) {
  // 255 characters: "p" and 127 one-letter arguments.
  std::string text = "p";
  // Each turn adds a blank and a letter, so the length is 1 + 127 * 2 = 255, which is kLineMax.
  for (int i = 0; i < 127; ++i) text += std::string(" ") + static_cast<char>('a' + i % 26);
  ASSERT_EQ(text.size(), 255u);
  doscmd::CommandLine command;
  ASSERT_EQ(doscmd::ParseCommandLine(Joined(text.c_str()), command), ParseError::kNone);
  // One less than kMaxArgs, which is (255 + 1) / 2 = 128: the first character went to the command
  // word.
  ASSERT_EQ(command.ArgCount, 127);
  // The last argument has no blank after it, so this also checks the NUL that is written after the
  // loop.
  EXPECT_STREQ(doscmd::Arg(command, 126), "w");  // 126 % 26 = 22
}

}  // namespace
