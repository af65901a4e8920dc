// The relay configuration lookup, run in-process in a temporary current directory.
#include "relay/relay_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "platform/dos.h"
#include "relay/fatal_stop.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::WriteFile;

// Runs each test in a fresh current directory with Recvzip and WWIV_NET unset; puts back the
// directory and the variables afterwards.
class RelayConfigTest : public ::testing::Test {
 protected:
  // The lookup's variables start unset in every test.
  void SetUp() override {
    // The fixture's members are built before SetUp runs, so saved_ already exists when this loop
    // clears the variables.
    for (const char* name : kVariables) unsetenv(name);
  }

  // Runs the lookup and gives what it wrote to the console.
  std::string Lookup() {
    // The program's console is standard error here. ReadRelayConfig ends the process when the
    // lookup fails, so this helper suits only configurations that succeed; the failing ones go
    // through EXPECT_EXIT, which runs the call in a child process.
    testing::internal::CaptureStderr();
    ReadRelayConfig();
    return testing::internal::GetCapturedStderr();
  }

  // The names here and in saved_ must stay the same: one listed only here would be cleared for a
  // test and not put back.
  static constexpr const char* kVariables[] = {"RECVZIP", "WWIV_NET"};
  // The order of the members matters: inDir_ takes its path from dir_, so dir_ must be declared
  // before it. Destruction goes the other way, so the current directory is left before the
  // temporary directory object is destroyed.
  testsupport::TempDir dir_;
  testsupport::SavedVariables saved_{{"RECVZIP", "WWIV_NET"}};
  testsupport::InDirectory inDir_{dir_.Path()};
};

// The console of a stopped run, exactly.
testing::Matcher<const std::string&> Console(const std::string& text) {
  // Given a bare string, EXPECT_EXIT would search for it as a regular expression, in which the
  // backslashes, dots and parentheses of the messages have meanings of their own. A matcher made
  // from a string asks for equality, so extra output fails too.
  return testing::Matcher<const std::string&>(text);
}

// A configuration of `networks` blocks; block k names the directory C:\NSV<k>.
std::string Blocks(int networks) {
  std::vector<std::string> lines;
  for (int k = 0; k < networks; ++k) {
    const std::string n = std::to_string(k);
    // Every line carries its block's number, so reading the wrong block or the wrong line shows in
    // the result. Block 2 is "12", "NET2", "C:\NET2", "C:\NSV2", "C:\MAIL2".
    lines.insert(lines.end(), {"1" + n, "NET" + n, "C:\\NET" + n, "C:\\NSV" + n, "C:\\MAIL" + n});
  }
  return CrLf(lines);
}

// The number and the directory are expected separately because they can disagree: NetNum keeps the
// parsed value even when the lookup falls back to block 0.
struct NetworkCase {
  const char* wwivNet;  // nullptr: absent
  int16_t netNum;
  const char* nsvDir;
};

TEST_F(RelayConfigTest, NetworkNumberChoosesTheBlock) {
  // A leading blank is accepted but a trailing one makes the value no number, which gives 0. "$A"
  // is hexadecimal for 10. "65537" keeps its low 16 bits, 65537 - 65536 = 1. "-1" stays -1 in
  // NetNum, yet block 0 is read because only numbers above 0 choose a block.
  const NetworkCase cases[] = {
      {nullptr, 0, "C:\\NSV0\\"}, {"", 0, "C:\\NSV0\\"},      {"2", 2, "C:\\NSV2\\"},
      {" 1", 1, "C:\\NSV1\\"},    {"1 ", 0, "C:\\NSV0\\"},    {"$A", 10, "C:\\NSV10\\"},
      {"-1", -1, "C:\\NSV0\\"},   {"65537", 1, "C:\\NSV1\\"}, {"x1", 0, "C:\\NSV0\\"},
  };
  WriteFile(dir_ / "Recvzip.CFG", Blocks(11));
  for (const NetworkCase& c : cases) {
    SCOPED_TRACE(c.wwivNet ? std::string("WWIV_NET=\"") + c.wwivNet + "\"" : "WWIV_NET absent");
    if (c.wwivNet) {
      setenv("WWIV_NET", c.wwivNet, 1);
    } else {
      unsetenv("WWIV_NET");
    }
    // A stale error is planted so that the 0 expected below must come from the lookup itself.
    RunState.DosStatus = 7;
    const std::string console = Lookup();
    EXPECT_EQ(console, "Net Num:-> " + std::to_string(c.netNum) + "...");
    EXPECT_EQ(RunState.NetNum, c.netNum);
    EXPECT_EQ(RunState.NsvDir, c.nsvDir);
    EXPECT_EQ(RunState.ConfigPath, "Recvzip.CFG");
    EXPECT_EQ(RunState.DosStatus, 0);
    EXPECT_EQ(RunState.InFile.Mode, ChannelMode::kClosed);
  }
}

// The lookup also knows this node's number, from line 1 of the block it reads: a send writes it
// into its header, and nothing when the line holds no node number.
TEST_F(RelayConfigTest, LineOneOfTheBlockGivesThisNodesNumber) {
  // The number must fill the first word from the line's first character: " 7" has an empty first
  // word and gives 0, although WWIV_NET accepts a leading blank. 65535 is the highest number
  // taken.
  const struct {
    const char* line1;
    int32_t node;
  } cases[] = {{"7", 7}, {"65535", 65535}, {"12 trailing words", 12},
               {"0", 0}, {"65536", 0},     {"x7", 0},
               {"", 0},  {" 7", 0}};
  for (const auto& c : cases) {
    WriteFile(dir_ / "Recvzip.CFG", CrLf({c.line1, "NET", "C:\\NET", "C:\\NSV", "C:\\MAIL"}));
    // No line can give -1, so an expected 0 proves that the lookup wrote the field.
    RunState.ThisNode = -1;
    Lookup();
    EXPECT_EQ(RunState.ThisNode, c.node) << "line 1 \"" << c.line1 << '"';
  }
}

TEST_F(RelayConfigTest, RecvzipNamesTheFileToRead) {
  WriteFile(dir_ / "Recvzip.CFG", CrLf({"1", "NET", "C:\\NET", "C:\\LOCAL", "C:\\MAIL"}));
  testsupport::MakeDirs(dir_ / "relay");
  const std::string other = dir_ / "relay/setup.dat";
  WriteFile(other, CrLf({"1", "NET", "C:\\NET", "C:\\ELSEWHERE", "C:\\MAIL"}));

  setenv("RECVZIP", DosPath(other).c_str(), 1);
  Lookup();
  EXPECT_EQ(RunState.NsvDir, "C:\\ELSEWHERE\\");
  EXPECT_EQ(RunState.ConfigPath, DosPath(other).c_str());

  // A variable that is set but empty counts as not set: the lookup goes back to Recvzip.CFG in the
  // current directory, and must replace both results of the lookup before it.
  setenv("RECVZIP", "", 1);
  Lookup();
  EXPECT_EQ(RunState.NsvDir, "C:\\LOCAL\\");
  EXPECT_EQ(RunState.ConfigPath, "Recvzip.CFG");
}

struct DirectoryCase {
  const char* name;
  std::string file;
  std::string nsvDir;
};

TEST_F(RelayConfigTest, DirectoryLineGivesTheFirstWordClosedWithBackslash) {
  // The limit of 30 characters includes the closing backslash. 29 characters without one become 30
  // and just fit; a word that already ends in a backslash gets no second one, else dir30 would
  // grow to 31.
  const std::string dir29(29, 'D');  // without backslash: 30 with it
  const std::string dir28 = std::string(28, 'D') + "\\";
  const std::string dir30 = std::string(29, 'D') + "\\";  // 30 with its own backslash
  const DirectoryCase cases[] = {
      {"without backslash", CrLf({"1", "2", "3", "C:\\RELAY\\IN", "5"}), "C:\\RELAY\\IN\\"},
      {"backslash and more words", CrLf({"1", "2", "3", "C:\\RELAY\\IN\\ more words", "5"}),
       "C:\\RELAY\\IN\\"},
      {"empty skipped line counts", CrLf({"1", "", "3", "C:\\IN", "5"}), "C:\\IN\\"},
      {"tab belongs to the word", CrLf({"1", "2", "3", "C:\\A\tB C", "5"}), "C:\\A\tB\\"},
      {"last line without line end", "1\r\n2\r\n3\r\nC:\\LAST", "C:\\LAST\\"},
      {"lone LF is part of the line", "1\r\n2\r\n3\nC:\\X\r\nC:\\Y\r\n", "C:\\Y\\"},
      {"29 characters", CrLf({"1", "2", "3", dir29, "5"}), dir29 + "\\"},
      {"29 with backslash", CrLf({"1", "2", "3", dir28, "5"}), dir28},
      {"30 with backslash", CrLf({"1", "2", "3", dir30 + " x", "5"}), dir30},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "Recvzip.CFG", c.file);
    Lookup();
    EXPECT_EQ(RunState.NsvDir, c.nsvDir.c_str());
  }
}

TEST_F(RelayConfigTest, DirectoryTooLongForNsvDirStops) {
  // Each word is over the limit once closed: 30 letters need a 31st character for the backslash,
  // and the third word already has its own.
  const std::string words[] = {std::string(30, 'D'), std::string(31, 'D'),
                               std::string(30, 'D') + "\\", "C:\\" + std::string(100, 'L')};
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    // The added " more" must not show up in the message, which quotes the first word alone, uncut
    // and without an added backslash.
    WriteFile(dir_ / "Recvzip.CFG", CrLf({"1", "2", "3", word + " more", "5"}));
    EXPECT_EXIT(ReadRelayConfig(), testing::ExitedWithCode(1),
                Console("Net Num:-> 0...\r\nRelay directory too long (at most 29 characters): " +
                        word + "\r\n"));
  }
}

// Without a directory word the NSV directory would be the root of the current drive: the run
// stops, naming the file and the block it read.
TEST_F(RelayConfigTest, NoDirectoryWordStopsNamingTheFileAndTheBlock) {
  struct Case {
    const char* name;
    const char* wwivNet;
    std::string file;
    int block;
  };
  const Case cases[] = {
      {"empty directory line", "0", CrLf({"1", "2", "3", "", "5"}), 0},
      {"line begins with a blank", "0", CrLf({"1", "2", "3", " C:\\IN", "5"}), 0},
      {"file too short", "0", CrLf({"1", "2"}), 0},
      {"lines ending in LF only", "0", "1\n2\n3\nC:\\IN\n5\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("WWIV_NET", c.wwivNet, 1);
    WriteFile(dir_ / "Recvzip.CFG", c.file);
    const std::string block = std::to_string(c.block);
    EXPECT_EXIT(ReadRelayConfig(), testing::ExitedWithCode(1),
                Console("Net Num:-> " + block + "...\r\nNo NSV directory in block " + block +
                        " of Recvzip.CFG: line 4 of the block is missing or empty (lines must "
                        "end in CR LF).\r\n"));
  }
  // A network beyond the last block: the file ends before it, which WWIV_NET chose.
  setenv("WWIV_NET", "3", 1);
  WriteFile(dir_ / "Recvzip.CFG", CrLf({"1", "2", "3", "C:\\IN", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EXIT(ReadRelayConfig(), testing::ExitedWithCode(1),
              Console("Net Num:-> 3...\r\nNo block 3 in Recvzip.CFG: the file ends before line 16; "
                      "set WWIV_NET to the number of a network it holds.\r\n"));
  // The file is named as the run found it.
  const std::string other = DosPath(dir_ / "relay.cfg");
  WriteFile(dir_ / "relay.cfg", CrLf({"1", "2", "3", "", "5"}));
  setenv("RECVZIP", other.c_str(), 1);
  unsetenv("WWIV_NET");
  EXPECT_EXIT(ReadRelayConfig(), testing::ExitedWithCode(1),
              Console("Net Num:-> 0...\r\nNo NSV directory in block 0 of " + other +
                      ": line 4 of the block is missing or empty (lines must end in CR LF).\r\n"));
}

// The fatal stop's screen alone; the line that names the variable and the path tried (the
// log's, and parlowen-check's) says what was not found.
TEST_F(RelayConfigTest, MissingFileStopsWithFatalNotFound) {
  const std::string fatal = "\r\nFatal File Not Found Error!\r\n";
  const std::string here = "RECVZIP is not set, and the current directory " +
                           testsupport::Upper(DosPath(dir_.Path())) + "\\ holds ";
  const std::string lookIn = ": run in the node's directory, or set RECVZIP to its DOS path.";
  const std::string absent = DosPath(dir_ / "absent.cfg");
  const std::string directory = DosPath(dir_ / "cfgdir");
  testsupport::MakeDirs(dir_ / "cfgdir");
  struct Case {
    const char* recvzip;  // nullptr: not set
    bool directoryInTheWay;
    std::string cause;
  };
  // The first two cases depend on their order: the directory made for the second stays in place
  // afterwards, and the first needs the name to be free. The later cases set RECVZIP, so they do
  // not meet it. The last one needs drive Q: to be unmapped where the tests run.
  const std::vector<Case> cases = {
      {nullptr, false, here + "no Recvzip.CFG" + lookIn},
      {nullptr, true, here + "a directory Recvzip.CFG, not the configuration file" + lookIn},
      {absent.c_str(), false,
       "RECVZIP names " + absent + ", which is not there (an ordinary file is needed)."},
      {directory.c_str(), false,
       "RECVZIP names " + directory +
           ", which is a directory: it must name the configuration "
           "file."},
      {"Q:\\N1\\RECVZIP.CFG", false,
       "RECVZIP names Q:\\N1\\RECVZIP.CFG on drive Q:, which is not mapped: map it in "
       "PARLOWEN_DRIVES (for example Q=/srv/bbs)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    if (c.recvzip == nullptr) {
      unsetenv("RECVZIP");
    } else {
      setenv("RECVZIP", c.recvzip, 1);
    }
    if (c.directoryInTheWay) testsupport::MakeDirs(dir_ / "Recvzip.CFG");
    // The "Net Num:-> " words are absent here, unlike in the stops over a bad directory line: a
    // missing file ends the run before they are written.
    EXPECT_EXIT(ReadRelayConfig(), testing::ExitedWithCode(1), Console(fatal));
    // The stop happened in a child process, so the cause is asked for directly, from the same
    // environment.
    EXPECT_EQ(std::string(ConfigNotFoundLine(RelayConfigFromEnvironment()).CStr()), c.cause);
  }
}

// The reader by value, as the tools call it: every outcome in a value, nothing on the console,
// RunState untouched.
TEST_F(RelayConfigTest, ReaderByValueGivesEachOutcomeAndLeavesRunStateAlone) {
  struct Case {
    const char* name;
    const char* wwivNet;
    std::string file;  // empty: no file
    RelayConfigOutcome outcome;
    std::string nsvDir;
    std::string problem;
  };
  const std::string tooLong(30, 'D');
  const Case cases[] = {
      {"block 0", nullptr, Blocks(2), RelayConfigOutcome::kRead, "C:\\NSV0\\", ""},
      {"block of WWIV_NET", "1", Blocks(2), RelayConfigOutcome::kRead, "C:\\NSV1\\", ""},
      {"no file", nullptr, "", RelayConfigOutcome::kMissing, "",
       "Recvzip.CFG not found (an ordinary file is needed)"},
      {"no directory word", "0", CrLf({"1", "2", "3", "", "5"}), RelayConfigOutcome::kNoNsvDir, "",
       "No NSV directory in block 0 of Recvzip.CFG: line 4 of the block is missing or empty "
       "(lines must end in CR LF)."},
      {"directory too long", nullptr, CrLf({"1", "2", "3", tooLong, "5"}),
       RelayConfigOutcome::kNsvDirTooLong, "",
       "Relay directory too long (at most 29 characters): " + tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before must go, or "no file" would find it. Removing a name that is not
    // there is no error.
    std::filesystem::remove(dir_ / "Recvzip.CFG");
    if (!c.file.empty()) WriteFile(dir_ / "Recvzip.CFG", c.file);
    if (c.wwivNet) {
      setenv("WWIV_NET", c.wwivNet, 1);
    } else {
      unsetenv("WWIV_NET");
    }
    // These values differ from what a lookup of these files would leave, so any write to RunState
    // shows in the checks at the end of the loop.
    RunState.NsvDir = "UNTOUCHED";
    RunState.ConfigPath = "UNTOUCHED";
    RunState.NetNum = 77;
    RunState.DosStatus = 7;
    RelayConfig config;
    testing::internal::CaptureStderr();
    const RelayConfigResult result = LookUpRelayConfig(RelayConfigFromEnvironment(), config);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.Outcome, c.outcome);
    EXPECT_EQ(config.NsvDir, c.nsvDir.c_str());
    EXPECT_EQ(result.Problem, c.problem.c_str());
    if (c.outcome == RelayConfigOutcome::kRead) {
      const std::string n = c.wwivNet ? c.wwivNet : "0";
      EXPECT_EQ(config.Block.Lines[0], ("1" + n).c_str());
      EXPECT_EQ(config.Block.Lines[4], ("C:\\MAIL" + n).c_str());
    }
    EXPECT_EQ(RunState.NsvDir, "UNTOUCHED");
    EXPECT_EQ(RunState.ConfigPath, "UNTOUCHED");
    EXPECT_EQ(RunState.NetNum, 77);
    EXPECT_EQ(RunState.DosStatus, 7);
  }
}

// No fixture is needed, as the stop is called directly with no lookup before it. Its leading CR LF
// is written even when no console line is open.
TEST(FatalNotFoundTest, EndsTheLineThenStopsWithStatusOne) {
  EXPECT_EXIT(FatalNotFound(), testing::ExitedWithCode(1),
              Console("\r\nFatal File Not Found Error!\r\n"));
}

}  // namespace
