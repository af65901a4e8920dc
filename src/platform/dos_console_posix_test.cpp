// The command line as DOS hands it over, the console, the keyboard break and the date.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/dos_test_fixture.h"

using dostest::DosTest;
using dostest::RunInChild;

namespace {

// Index 0 is left out because DosParamStr gives length 0 for it. A word of more than 255
// characters would be cut here, since one byte of the buffer goes to the closing zero.
std::vector<std::string> Words() {
  std::vector<std::string> words;
  char buf[256];
  for (int i = 1; i <= DosParamCount(); ++i) {
    DosParamStr(i, buf, sizeof buf);
    words.push_back(buf);
  }
  return words;
}

TEST_F(DosTest, CommandLineIsCutIntoWordsAtEveryControlCharacterAndBlank) {
  // Six texts make eight words: the empty one gives none, "my file.zip" gives two and the one with
  // codes 1 and 31 gives three. That one is written in pieces because a hex escape would otherwise
  // swallow the letters b and c. The bytes above 127 must not count as breaks, even where char is
  // signed.
  dostest::StartUp({"-s", "  7\t", "", "my file.zip",
                    "a\x01"
                    "b\x1f"
                    "c",
                    "\xe9t\xe9"});
  EXPECT_EQ(Words(),
            (std::vector<std::string>{"-s", "7", "my", "file.zip", "a", "b", "c", "\xe9t\xe9"}));
  char buf[5];
  EXPECT_EQ(DosParamStr(4, buf, sizeof buf), 8);  // the whole length, the text cut to fit
  EXPECT_STREQ(buf, "file");
  EXPECT_EQ(DosParamStr(0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // With eight words there is no ninth: FindWord returns 8, which is less than 9, so the length is
  // 0 and the buffer becomes empty.
  EXPECT_EQ(DosParamStr(9, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  dostest::StartUp({" ", ""});
  EXPECT_EQ(DosParamCount(), 0);
}

TEST_F(DosTest, EnvironmentEntriesInOrder) {
  // The value has an equals sign of its own, so the entry must come back whole.
  setenv("PARLOWEN_TEST_VAR", "a=b", 1);
  bool found = false;
  for (int i = 0; i < DosEnvCount(); ++i) {
    found = found || std::string(DosEnvString(i)) == "PARLOWEN_TEST_VAR=a=b";
  }
  unsetenv("PARLOWEN_TEST_VAR");
  EXPECT_TRUE(found);
  // One past the last entry gives an empty string, not null.
  EXPECT_STREQ(DosEnvString(DosEnvCount()), "");
}

TEST_F(DosTest, ConsoleTakesBytesAsGivenOnStandardError) {
  auto result = RunInChild(dir_.Path(), [] {
    dostest::StartUp();
    DosConsoleClear();  // standard error is a file here: nothing
    DosConsoleWrite("Sending", 7);
    // A lone line feed must arrive without a carriage return added.
    DosConsoleWrite("..\n", 3);
    DosConsoleWrite("Done.\r\n", 7);
    DosStdoutWrite("Runtime error 002 at 0000:0000.\r\n", 33);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Sending..\nDone.\r\n");
  EXPECT_EQ(result.out, "Runtime error 002 at 0000:0000.\r\n");
}

TEST_F(DosTest, ClearScreenOnATerminal) {
  auto result = RunInChild(dir_.Path(), [] {
    // What is written to the terminal end can be read from the master. The terminal must be
    // granted and unlocked before it is opened; 90 and 91 tell a failed setup from a failed clear.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(90);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) _exit(91);
    // The captured standard error is kept aside, so that the bytes read from the master can be
    // handed to the parent through it.
    int console = dup(2);
    dup2(terminal, 2);
    dostest::StartUp();
    DosConsoleClear();
    char buf[64];
    ssize_t got = read(master, buf, sizeof buf);
    dup2(console, 2);
    if (got > 0) (void)!write(2, buf, static_cast<size_t>(got));
  });
  EXPECT_EQ(result.status, 0);
  // Cursor to the top left, then erase the whole screen.
  EXPECT_EQ(result.err, "\x1b[H\x1b[2J");
}

TEST_F(DosTest, KeyboardBreakActsAtTheNextConsoleWrite) {
  auto result = RunInChild(dir_.Path(), [] {
    dostest::StartUp();
    DosConsoleWrite("before\r\n", 8);
    // A signal sent to the own process arrives before kill returns, so the break is already
    // pending at the next write.
    kill(getpid(), SIGINT);
    DosStdoutWrite("still running\r\n", 15);  // only the console acts on the break
    DosConsoleWrite("after\r\n", 7);
    // Reached only if the console write returns; status 255 shows that it ended the process
    // instead.
    _exit(3);
  });
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "before\r\n^C\r\n");
  EXPECT_EQ(result.out, "still running\r\n");
}

TEST_F(DosTest, DateIsTheLocalCalendarDate) {
  // Fourteen hours ahead of and twelve behind universal time are always on different days.
  const char* before = getenv("TZ");
  // Copied because setenv may invalidate the text getenv points to.
  std::string saved = before != nullptr ? before : "";
  uint16_t year1, year2;
  uint8_t month1, month2, day1, day2;
  // In TZ the sign is reversed: -14 is ahead of universal time, +12 behind it. The 26 hours
  // between them exceed a day, so the dates differ at any moment.
  setenv("TZ", "EAST-14", 1);
  DosGetDate(year1, month1, day1);
  setenv("TZ", "WEST+12", 1);
  DosGetDate(year2, month2, day2);
  if (before != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  EXPECT_NE(day1, day2);
  EXPECT_GE(year1, 2024);
  EXPECT_TRUE(month1 >= 1 && month1 <= 12 && day1 >= 1 && day1 <= 31);
}

}  // namespace
