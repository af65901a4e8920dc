// The record of a staged transfer, written and read back in-process in a temporary current
// directory; every file that is not a whole record reads as none.
#include "files/staged_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_state.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

class StagedRecordTest : public ::testing::Test {
 protected:
  Joined Dos(const std::string& name) { return Joined(DosPath(dir_ / name).c_str()); }

  testsupport::TempDir dir_;
  testsupport::InDirectory inDir_{dir_.Path()};
};

const std::string kRecord =
    CrLf({"30k Part Transfer Record", "REPORT.ZIP", "70000", "ABC123", "D:\\N1\\NSV\\"});
const std::string kChecks =
    CrLf({"CRC32 0123ABCD", "CRC32 .000 DEADBEEF", "CRC32 .001 00000001", "CRC32 .002 FFFFFFFF"});

TransferChecks ThreeParts() {
  TransferChecks checks;
  checks.File = 0x0123ABCDu;
  checks.Parts = 3;
  checks.Part[0] = 0xDEADBEEFu;
  checks.Part[1] = 0x00000001u;
  checks.Part[2] = 0xFFFFFFFFu;
  return checks;
}

void ExpectSameChecks(const TransferChecks& read, const TransferChecks& written) {
  EXPECT_EQ(read.File, written.File);
  ASSERT_EQ(read.Parts, written.Parts);
  for (int n = 0; n < written.Parts; ++n) EXPECT_EQ(read.Part[n], written.Part[n]) << "part " << n;
}

// The five lines, then the check lines of the file and of each of its three parts.
TEST_F(StagedRecordTest, WrittenWholeAndReadBack) {
  const StagedRecord written{"REPORT.ZIP", 70000,        "ABC123",     "D:\\N1\\NSV\\",
                             true,         ThreeParts(), StepFailure{}};
  ASSERT_EQ(WriteStagedRecord(Dos("REPORT.STG"), written), 0);
  EXPECT_EQ(ReadFile(dir_ / "REPORT.STG"), kRecord + kChecks);
  EXPECT_EQ(ListDir(dir_.Path()), std::vector<std::string>{"REPORT.STG"});
  EXPECT_EQ(RunState.OutFile.Mode, ChannelMode::kClosed);

  StagedRecord read{};
  ASSERT_TRUE(ReadStagedRecord(Dos("REPORT.STG"), read));
  EXPECT_EQ(std::string(read.NameLine.CStr()), "REPORT.ZIP");
  EXPECT_EQ(read.Size, 70000);
  EXPECT_EQ(std::string(read.Node.CStr()), "ABC123");
  EXPECT_EQ(std::string(read.NsvDir.CStr()), "D:\\N1\\NSV\\");
  EXPECT_TRUE(read.HasChecks);
  ExpectSameChecks(read.Checks, written.Checks);
}

// A record of the five lines alone, written by an earlier version for a transfer still under
// way, stays a whole record: it has no checks. One written without checks is the same five lines.
TEST_F(StagedRecordTest, AnEarlierVersionsFiveLinesAreARecordWithoutChecks) {
  WriteFile(dir_ / "REPORT.STG", kRecord);
  StagedRecord read{};
  read.HasChecks = true;
  ASSERT_TRUE(ReadStagedRecord(Dos("REPORT.STG"), read));
  EXPECT_EQ(std::string(read.NameLine.CStr()), "REPORT.ZIP");
  EXPECT_EQ(read.Size, 70000);
  EXPECT_FALSE(read.HasChecks);
  EXPECT_EQ(read.Checks.Parts, 0);

  const StagedRecord without{"REPORT.ZIP", 70000,        "ABC123",     "D:\\N1\\NSV\\",
                             false,        ThreeParts(), StepFailure{}};
  ASSERT_EQ(WriteStagedRecord(Dos("OLD.STG"), without), 0);
  EXPECT_EQ(ReadFile(dir_ / "OLD.STG"), kRecord);
}

// The longest record: a name line of 79 characters, a node of 6, an NsvDir of 30, the checks
// of 100 parts, the transfer's identity and a failure line as long as a line holds, read back
// whole.
TEST_F(StagedRecordTest, TheLongestRecordIsReadBackWhole) {
  StagedRecord written{};
  written.NameLine = Text<79>(std::string(79, 'N').c_str());
  written.Size = 100 * 30720;
  written.Node = "ABC123";
  written.NsvDir = Text<30>(("D:\\" + std::string(27, 'D') + "\\").c_str());
  written.HasChecks = true;
  written.Checks.File = 0xCAFEF00Du;
  written.Checks.Parts = 100;
  for (int n = 0; n < 100; ++n) written.Checks.Part[n] = 0x01010101u * static_cast<uint32_t>(n);
  written.Checks.Identity = NewTransferIdentity();
  const std::string why(Joined::kCapacity - 26, 'W');  // after "Failing since YYYY-MM-DD: "
  written.Failure = StepFailure{true, 2026, 12, 31, Joined(why.c_str())};
  ASSERT_EQ(WriteStagedRecord(Dos("LONG.STG"), written), 0);
  const std::string bytes = ReadFile(dir_ / "LONG.STG");
  EXPECT_TRUE(bytes.ends_with(why + "\r\n"));

  StagedRecord read{};
  ASSERT_TRUE(ReadStagedRecord(Dos("LONG.STG"), read));
  EXPECT_EQ(read.NameLine, written.NameLine);
  EXPECT_EQ(read.NsvDir, written.NsvDir);
  EXPECT_TRUE(read.HasChecks);
  ExpectSameChecks(read.Checks, written.Checks);
  EXPECT_EQ(read.Checks.Identity, written.Checks.Identity);
  EXPECT_TRUE(read.Failure.Failing);
  EXPECT_EQ(std::string(read.Failure.Why.CStr()), why);
}

// While the relay tool refuses a transfer's steps, the record ends in its failure line: the day
// of the first refusal and the latest reason; with or without checks, read back whole. A line
// of that kind that is not whole is no failure line, and then no record.
TEST_F(StagedRecordTest, TheFailureLineIsWrittenLastAndReadBack) {
  StepFailure failure{true, 2026, 3, 9, "recvzip: node 9 is not on the network"};
  const std::string line = "Failing since 2026-03-09: recvzip: node 9 is not on the network\r\n";
  EXPECT_EQ(std::string(StepFailureLine(failure).CStr()) + "\r\n", line);
  for (bool checks : {true, false}) {
    SCOPED_TRACE(checks ? "with checks" : "five lines");
    const StagedRecord written{"REPORT.ZIP", 70000,        "ABC123", "D:\\N1\\NSV\\",
                               checks,       ThreeParts(), failure};
    ASSERT_EQ(WriteStagedRecord(Dos("REPORT.STG"), written), 0);
    EXPECT_EQ(ReadFile(dir_ / "REPORT.STG"), kRecord + (checks ? kChecks : "") + line);
    StagedRecord read{};
    ASSERT_TRUE(ReadStagedRecord(Dos("REPORT.STG"), read));
    EXPECT_EQ(read.HasChecks, checks);
    EXPECT_TRUE(read.Failure.Failing);
    EXPECT_EQ(read.Failure.Year * 10000 + read.Failure.Month * 100 + read.Failure.Day, 20260309);
    EXPECT_EQ(std::string(read.Failure.Why.CStr()), "recvzip: node 9 is not on the network");
  }
  for (const char* bad : {"Failing since 2026-3-09: x", "Failing since 2026-13-09: x",
                          "Failing since 2026-03-09 x", "failing since 2026-03-09: x"}) {
    SCOPED_TRACE(bad);
    WriteFile(dir_ / "R.STG", kRecord + kChecks + bad + "\r\n");
    StagedRecord record{};
    EXPECT_FALSE(ReadStagedRecord(Dos("R.STG"), record));
  }
}

// A record that cannot be written leaves nothing behind and gives the DOS error.
TEST_F(StagedRecordTest, AFailedWriteLeavesNothing) {
  const StagedRecord record{"REPORT.ZIP", 70000,        "7",          "D:\\N1\\NSV\\",
                            true,         ThreeParts(), StepFailure{}};
  EXPECT_EQ(WriteStagedRecord(Dos("missing/REPORT.STG"), record), 3);
  EXPECT_TRUE(ListDir(dir_.Path()).empty());
  // The channel is free and no failure is pending: the next write goes through.
  ASSERT_EQ(WriteStagedRecord(Dos("REPORT.STG"), record), 0);
  EXPECT_EQ(ListDir(dir_.Path()), std::vector<std::string>{"REPORT.STG"});
}

// Anything but the five exact lines, alone or followed by the checks of a file of the recorded
// size, is no record: a file the network or the operator put there, one cut short, one whose
// lines were rewritten by an editor.
TEST_F(StagedRecordTest, AnythingButTheExactLinesIsNoRecord) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string name80(80, 'N');
  const Case cases[] = {
      {"empty", ""},
      {"another mark", CrLf({"30k part transfer record", "R.ZIP", "1", "7", "D:\\NSV\\"})},
      {"a staged header", CrLf({"30k Part Transfer", "R.ZIP", "1", "0", "7", "1", "1"})},
      {"four lines", CrLf({"30k Part Transfer Record", "R.ZIP", "1", "7"})},
      {"six lines", kRecord + "\r\n"},
      {"no last line end", kRecord.substr(0, kRecord.size() - 2)},
      {"line ends LF", "30k Part Transfer Record\nR.ZIP\n1\n7\nD:\\NSV\\\n"},
      {"size with a blank", CrLf({"30k Part Transfer Record", "R.ZIP", " 1", "7", "D:\\NSV\\"})},
      {"size with a zero", CrLf({"30k Part Transfer Record", "R.ZIP", "01", "7", "D:\\NSV\\"})},
      {"size not a number", CrLf({"30k Part Transfer Record", "R.ZIP", "1e3", "7", "D:\\NSV\\"})},
      {"size beyond 32 bits",
       CrLf({"30k Part Transfer Record", "R.ZIP", "4294967296", "7", "D:\\NSV\\"})},
      {"name line of 80", CrLf({"30k Part Transfer Record", name80, "1", "7", "D:\\NSV\\"})},
      {"node of 7", CrLf({"30k Part Transfer Record", "R.ZIP", "1", "1234567", "D:\\NSV\\"})},
      {"NsvDir of 31",
       CrLf({"30k Part Transfer Record", "R.ZIP", "1", "7", "D:\\" + std::string(28, 'D')})},
      {"checks of two parts for a file of three",
       kRecord + CrLf({"CRC32 0123ABCD", "CRC32 .000 DEADBEEF", "CRC32 .001 00000001"})},
      {"checks of four parts for a file of three", kRecord + kChecks + "CRC32 .003 00000000\r\n"},
      {"a line after the checks", kRecord + kChecks + "\r\n"},
      {"a damaged check line", kRecord + CrLf({"CRC32 0123ABCD", "CRC32 .000 DEADBEEF",
                                               "CRC32 .001 0000000x", "CRC32 .002 FFFFFFFF"})},
      {"a sixth line of another kind", kRecord + "hello\r\n"},
      {"the checks without their last line end", kRecord + kChecks.substr(0, kChecks.size() - 2)},
      {"more lines than any record", kRecord + kChecks + CrLf(std::vector<std::string>(150, "x"))},
      {"longer than any record", kRecord + kChecks + std::string(4000, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir_ / "R.STG", c.bytes);
    StagedRecord record{};
    EXPECT_FALSE(ReadStagedRecord(Dos("R.STG"), record));
  }
  StagedRecord record{};
  EXPECT_FALSE(ReadStagedRecord(Dos("NONE.STG"), record));
  EXPECT_FALSE(ReadStagedRecord(Dos("."), record));
}

}  // namespace
