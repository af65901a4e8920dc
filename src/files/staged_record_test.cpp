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

TEST_F(StagedRecordTest, WrittenWholeAndReadBack) {
  const StagedRecord written{"REPORT.ZIP", 70000, "ABC123", "D:\\N1\\NSV\\"};
  ASSERT_EQ(WriteStagedRecord(Dos("REPORT.STG"), written), 0);
  EXPECT_EQ(ReadFile(dir_ / "REPORT.STG"), kRecord);
  EXPECT_EQ(ListDir(dir_.Path()), std::vector<std::string>{"REPORT.STG"});
  EXPECT_EQ(RunState.OutFile.Mode, ChannelMode::kClosed);

  StagedRecord read{};
  ASSERT_TRUE(ReadStagedRecord(Dos("REPORT.STG"), read));
  EXPECT_EQ(std::string(read.NameLine.CStr()), "REPORT.ZIP");
  EXPECT_EQ(read.Size, 70000);
  EXPECT_EQ(std::string(read.Node.CStr()), "ABC123");
  EXPECT_EQ(std::string(read.NsvDir.CStr()), "D:\\N1\\NSV\\");
}

// A record that cannot be written leaves nothing behind and gives the DOS error.
TEST_F(StagedRecordTest, AFailedWriteLeavesNothing) {
  const StagedRecord record{"REPORT.ZIP", 70000, "7", "D:\\N1\\NSV\\"};
  EXPECT_EQ(WriteStagedRecord(Dos("missing/REPORT.STG"), record), 3);
  EXPECT_TRUE(ListDir(dir_.Path()).empty());
  // The channel is free and no failure is pending: the next write goes through.
  ASSERT_EQ(WriteStagedRecord(Dos("REPORT.STG"), record), 0);
  EXPECT_EQ(ListDir(dir_.Path()), std::vector<std::string>{"REPORT.STG"});
}

// Anything but the five exact lines is no record: a file the network or the operator put there,
// one cut short, one whose lines were rewritten by an editor.
TEST_F(StagedRecordTest, AnythingButTheFiveExactLinesIsNoRecord) {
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
      {"longer than any record", kRecord + std::string(300, 'x')},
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
