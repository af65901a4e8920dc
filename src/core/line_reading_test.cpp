// Line reading on InFile: CR line ends with one LF after them, a lone LF as an ordinary
// character, the end at the physical end or the first Ctrl-Z, number words and error 106.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io_check.h"
#include "core/line_reading.h"
#include "core/run_state.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Str(const Joined& text) {
  return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

class LineReading : public ::testing::Test {
 protected:
  void Open(const std::string& bytes) {
    std::string path = dir_ / "input.txt";
    WriteFile(path, bytes);
    IoResult = 0;
    RunState.InFile = TextFile{};
    BindFile(RunState.InFile, DosPath(path).c_str());
    OpenForReading(RunState.InFile);
    ASSERT_EQ(IoResult, 0);
  }
  void TearDown() override {
    IoResult = 0;
    if (RunState.InFile.Mode != ChannelMode::kClosed) CloseFile(RunState.InFile);
    IoResult = 0;
  }
  TempDir dir_;
};

TEST_F(LineReading, ReadTextLineTakesLinesUpToTheCapacity) {
  std::string hundred(100, 'x');
  std::string spanning(127, 'b');  // its CR is the last byte of the first buffer, LF the first
  struct Case {
    std::string bytes;
    int capacity;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", 79, {"one", "two", ""}},
      {hundred + "\r\nnext\r\n", 79, {std::string(79, 'x'), "next"}},
      {"a\rb\r\n", 79, {"a", "b"}},          // a CR alone ends a line
      {"a\r\r\nb", 79, {"a", "", "b", ""}},  // the LF belongs to the second CR only
      {"a\n\nb\r\n", 79, {"a\n\nb", ""}},    // a lone LF is an ordinary character
      {"ab\x1A"
       "cd\r\nef\r\n",
       79,
       {"ab", ""}},                          // nothing after a Ctrl-Z is read
      {"\xE9t\xE9\r\n", 79, {"\xE9t\xE9"}},  // bytes above 127 are ordinary characters
      {spanning + "\r\nsecond\r\n", 200, {spanning, "second", ""}},
      {"last line without end", 255, {"last line without end", ""}},
      {"", 79, {"", ""}},
  };
  for (const Case& c : cases) {
    Open(c.bytes);
    for (const std::string& line : c.lines) {
      EXPECT_EQ(Str(ReadTextLine(c.capacity)), line) << testing::PrintToString(c.bytes);
      EXPECT_EQ(IoResult, 0);
    }
    TearDown();
  }
}

TEST_F(LineReading, AFileWithLoneLineFeedsReadsAsOneLongLine) {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += "line " + std::to_string(i) + "\n";
  Open(bytes);
  EXPECT_EQ(Str(ReadTextLine(79)), bytes.substr(0, 79));
  EXPECT_EQ(Str(ReadTextLine(79)), "");
}

TEST_F(LineReading, ReadNumberLineTakesTheNextWordAndMovesToTheNextLine) {
  struct Case {
    std::string bytes;
    int32_t value;
    std::string nextLine;  // what ReadTextLine gives after the number
  } cases[] = {
      {"  1234  rest\r\nnext\r\n", 1234, "next"},
      {"\r\n\r\n5\r\nafter\r\n", 5, "after"},  // empty lines are crossed
      {"\t-7\tx\r\nnext", -7, "next"},
      {"$1F\r\nnext", 31, "next"},
      {"77", 77, ""},
      {"42\x1A\r\n99\r\n", 42, ""},
      {std::string(30, '0') + "1234\r\nnext", 12, "next"},  // only 32 characters of the word count
      {"", 0, ""},                                          // at the end: 0 and nothing pending
      {"  \r\n \r\n", 0, ""},
  };
  for (const Case& c : cases) {
    Open(c.bytes);
    EXPECT_EQ(ReadNumberLine(), c.value) << testing::PrintToString(c.bytes);
    EXPECT_EQ(IoResult, 0) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Str(ReadTextLine(255)), c.nextLine) << testing::PrintToString(c.bytes);
    TearDown();
  }
}

TEST_F(LineReading, AWordThatIsNoNumberLeaves106PendingAndTheSkipDoesNothing) {
  const char* words[] = {"12a rest\r\nnext\r\n", "2147483648 rest\r\nnext\r\n",
                         "12\xE9 rest\r\nnext\r\n", "- rest\r\nnext\r\n"};
  for (const char* bytes : words) {
    Open(bytes);
    EXPECT_EQ(ReadNumberLine(), 0) << testing::PrintToString(bytes);
    EXPECT_EQ(IoResult, 106) << testing::PrintToString(bytes);
    SkipLine();
    EXPECT_EQ(IoResult, 106);
    // Clearing the result shows where the channel stands: right after the word.
    IoResult = 0;
    EXPECT_EQ(Str(ReadTextLine(255)), " rest") << testing::PrintToString(bytes);
    TearDown();
  }
}

TEST_F(LineReading, SkipLinePassesOneLineAndNothingAtTheEnd) {
  Open("skipped\r\n\nkept\r\n");
  SkipLine();
  EXPECT_EQ(Str(ReadTextLine(79)), "\nkept");
  SkipLine();
  SkipLine();
  EXPECT_EQ(IoResult, 0);
  EXPECT_EQ(Str(ReadTextLine(79)), "");
}

}  // namespace
