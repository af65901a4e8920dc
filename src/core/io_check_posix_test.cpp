// The I/O-error rule as the user meets it: one run-time error line on standard output, naming
// the error number and the place, and the error number as the exit status.
#include "core/io_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/line_reading.h"
#include "core/run_state.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Standard output of the dying child goes to a file the test reads afterwards.
void StdoutTo(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
}

std::string Hex4(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "%04X", value);
  return text;
}

// The place names a file of the core by its row and the line in hexadecimal; this test file is
// no row of the table, so its folder alone is named.
std::string PlaceOfLine(unsigned line) {
  return "0100:" + Hex4(line);
}

constexpr unsigned kStopLine = __LINE__ + 4;
void StopWithError5(const std::string& out) {
  StdoutTo(out);
  IoResult = 5;
  CheckIo();
}

constexpr unsigned kSayLine = __LINE__ + 6;
void SayOnAFullConsole(const std::string& out) {
  StdoutTo(out);
  int full = open("/dev/full", O_WRONLY);
  dup2(full, 2);
  close(full);
  SayLine("Net Num:-> 0...");
  DosExit(0);
}

// "Runtime error NNN at 0100:LLLL." with CR LF, LLLL four upper-case hexadecimal digits.
bool IsRuntimeErrorLine(const std::string& text, const std::string& number) {
  std::string head = "Runtime error " + number + " at 0100:";
  if (text.size() != head.size() + 7 || text.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < head.size() + 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'A' || text[i] > 'F')) {
      return false;
    }
  }
  return text.compare(head.size() + 4, 3, ".\r\n") == 0;
}

class RuntimeErrorLine : public ::testing::Test {
 protected:
  // The dying child is a fork of this process, so it writes into this fixture's folder.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    IoResult = 0;
  }
  TempDir dir_;
  std::string out_ = dir_ / "stdout.txt";
};

TEST_F(RuntimeErrorLine, OpeningAMissingFileEndsWithError2) {
  EXPECT_EXIT(
      {
        StdoutTo(out_);
        BindFile(RunState.InFile, DosPath(dir_ / "missing.cfg").c_str());
        OpenForReading(RunState.InFile);
        CheckIo();
        DosExit(0);
      },
      ::testing::ExitedWithCode(2), "");
  std::string text = ReadFile(out_);
  EXPECT_TRUE(IsRuntimeErrorLine(text, "002")) << text;
}

TEST_F(RuntimeErrorLine, ThePlaceIsTheLineOfTheCheckThatStopped) {
  EXPECT_EXIT(StopWithError5(out_), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(ReadFile(out_), "Runtime error 005 at " + PlaceOfLine(kStopLine) + ".\r\n");
}

TEST_F(RuntimeErrorLine, ANumberWordThatIsNoNumberEndsWithError106) {
  std::string header = dir_ / "DATA.HDR";
  WriteFile(header, "DATA.ZIP\r\n12a\r\n");
  EXPECT_EXIT(
      {
        StdoutTo(out_);
        BindFile(RunState.InFile, DosPath(header).c_str());
        OpenForReading(RunState.InFile);
        CheckIo();
        ReadTextLine(79);
        CheckIo();
        ReadNumberLine();
        SkipLine();
        CheckIo();
        DosExit(0);
      },
      ::testing::ExitedWithCode(106), "");
  EXPECT_TRUE(IsRuntimeErrorLine(ReadFile(out_), "106"));
}

TEST_F(RuntimeErrorLine, AFullDiskEndsWithError101AtTheClose) {
  EXPECT_EXIT(
      {
        StdoutTo(out_);
        BindFile(RunState.OutFile, "C:\\DEV\\FULL");
        CreateForWriting(RunState.OutFile);
        CheckIo();
        WriteText(RunState.OutFile, "DATA.ZIP");
        CheckIo();
        CloseFile(RunState.OutFile);
        CheckIo();
        DosExit(0);
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_TRUE(IsRuntimeErrorLine(ReadFile(out_), "101"));
}

// A console that can not be written stops the program at the write, naming the caller's line.
TEST_F(RuntimeErrorLine, AFailingConsoleWriteStopsAtTheCallersLine) {
  EXPECT_EXIT(SayOnAFullConsole(out_), ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(ReadFile(out_), "Runtime error 101 at " + PlaceOfLine(kSayLine) + ".\r\n");
}

// A file of a part's folders that is no source of the program names only its part; a file
// outside them all, nothing.
TEST(RuntimeErrorPlace, AFileOutsideTheTableNamesItsPartOrNothing) {
  struct Case {
    const char* file;
    const char* place;
  } cases[] = {
      {"/work/src/send/new_piece.cpp", "0400:0010"},
      {"/work/src/front/new_screen.cpp", "0100:0010"},
      {"/work/tools/split/main.cpp", "0000:0010"},
      {"/work/src/platform/dos_search.cpp", "0000:0010"},
      {"/elsewhere/thing.cpp", "0000:0010"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(RuntimePlace(c.file, 16).CStr()), c.place);
}

// Every source file of the program has a row of its own in its part (the high byte): its place
// among the part's source files in the order of their paths, from 1. A file added, renamed or
// moved without the build's table knowing would name only its part when it stops.
TEST(RuntimeErrorPlace, EverySourceFileHasItsRowInTheOrderOfPaths) {
  const struct {
    std::vector<std::string> folders;
    unsigned part;
  } parts[] = {{{"core", "front"}, 0x01},
               {{"relay"}, 0x02},
               {{"files"}, 0x03},
               {{"send"}, 0x04},
               {{"receive"}, 0x05}};
  for (const auto& part : parts) {
    std::vector<std::string> paths;  // below the source directory: "src/core/console.cpp"
    for (const std::string& folder : part.folders) {
      const std::filesystem::path dir = std::filesystem::path(PARLOWEN_SOURCE_DIR) / "src" / folder;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".cpp" || name.ends_with("_test.cpp")) continue;
        paths.push_back("src/" + folder + "/" + name);
      }
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_FALSE(paths.empty()) << part.folders[0];
    ASSERT_LT(paths.size(), 256u);
    for (size_t row = 1; row <= paths.size(); ++row) {
      const std::string path = std::string(PARLOWEN_SOURCE_DIR) + "/" + paths[row - 1];
      EXPECT_EQ(std::string(RuntimePlace(path.c_str(), 0x1F).CStr()),
                Hex4(part.part << 8 | static_cast<unsigned>(row)) + ":001F")
          << paths[row - 1];
    }
  }
}

}  // namespace
