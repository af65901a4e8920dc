// The header, answer and notice files, written and read back in-process in a temporary current
// directory.
#include "files/answer_file.h"
#include "files/header_reader.h"
#include "files/notice.h"
#include "files/rejoin_header.h"
#include "files/staged_header.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io_check.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test runs with its own temporary directory as the current one, so bare names such as
// "Send.HDR" land there. RunState is global and is not reset between tests, so a test that expects
// a zero or an empty text puts another value in the field first.
class TransferFilesTest : public ::testing::Test {
 protected:
  // The DOS path of a file in the test's directory.
  Joined Dos(const std::string& name) { return Joined(DosPath(dir_ / name).c_str()); }

  // The fields of a staged header as ReadStagedFields left them in RunState.
  static void ExpectStagedFields(const char* name, int32_t size, int16_t nextPart, const char* node,
                                 int16_t month, int16_t day) {
    EXPECT_EQ(RunState.FileName, name);
    EXPECT_EQ(RunState.FileSize, size);
    EXPECT_EQ(RunState.NextPart, nextPart);
    EXPECT_EQ(RunState.StagedNode, node);
    EXPECT_EQ(RunState.StagedMonth, month);
    EXPECT_EQ(RunState.StagedDay, day);
  }

  // dir_ must stay declared before inDir_, whose initialiser reads dir_.Path(). Members are built
  // in this order and destroyed in reverse, so the directory outlives the object that works in it.
  testsupport::TempDir dir_;
  testsupport::InDirectory inDir_{dir_.Path()};
};

// The run-time error line of a stop, which goes to standard output: the death test sees it on
// standard error.
void StdoutToStderr() {
  // Text still buffered would otherwise go out through the redirected descriptor and stand before
  // the error line, and the patterns anchored with "^" would no longer match.
  fflush(stdout);
  dup2(2, 1);
}

// The two lines stay as they were, byte for byte; the check lines follow them when there are
// checks, and RejoinHeaderLength gives the length of what is written either way.
TEST_F(TransferFilesTest, RejoinHeaderIsNameLineAndSizeThenTheChecks) {
  // The sums are chosen for their form: 0123ABCD and 00000001 show that leading zeros are kept to
  // eight digits. Parts are numbered from .000, so three parts end at .002.
  TransferChecks checks;
  checks.File = 0x0123ABCDu;
  checks.Parts = 3;
  checks.Part[0] = 0xDEADBEEFu;
  checks.Part[1] = 0x00000001u;
  checks.Part[2] = 0xFFFFFFFFu;
  struct Case {
    const char* path;
    const char* nameLine;
    int32_t size;
    const TransferChecks* checks;
    std::string bytes;
  };
  const Case cases[] = {
      {"REPORT.HDR", "REPORT.ZIP", 70000, &checks,
       CrLf({"REPORT.ZIP", "70000", "CRC32 0123ABCD", "CRC32 .000 DEADBEEF", "CRC32 .001 00000001",
             "CRC32 .002 FFFFFFFF"})},
      {"TWO.HDR", "REPORT.ZIP", 70000, nullptr, "REPORT.ZIP\r\n70000\r\n"},
      {"README.HDR", "README", 0, nullptr, "README\r\n0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteRejoinHeader(c.path, c.nameLine, c.size, c.checks);
    const std::string bytes = ReadFile(dir_ / c.path);
    EXPECT_EQ(bytes, c.bytes);
    // The length is worked out from the same arguments and not from the file, so it has to change
    // together with what WriteRejoinHeader puts out.
    EXPECT_EQ(RejoinHeaderLength(c.nameLine, c.size, c.checks), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(RunState.OutFile.Mode, ChannelMode::kClosed);
  }
  // "REPORT.ZIP" with CR LF is 12 bytes and "70000" with CR LF is 7, which makes 19.
  EXPECT_EQ(ReadFile(dir_ / "TWO.HDR").size(), 19u);
}

TEST_F(TransferFilesTest, StagedHeaderHasSevenLinesAndIsReplacedWhole) {
  // The directory has to exist before the write: the header writer does not create it, and stops
  // with error 3 when it is missing.
  testsupport::MakeDirs(dir_ / "nsv");
  const Joined path = Dos("nsv/REPORT.HDR");
  WriteStagedHeader(path, "REPORT.ZIP", 70000, 0, "7", 12, 21);
  EXPECT_EQ(ReadFile(dir_ / "nsv/REPORT.HDR"),
            CrLf({"30k Part Transfer", "REPORT.ZIP", "70000", "0", "7", "12", "21"}));

  WriteStagedHeader(path, "REPORT.ZIP", 70000, 1, "7", 12, 22);
  EXPECT_EQ(ReadFile(dir_ / "nsv/REPORT.HDR"),
            CrLf({"30k Part Transfer", "REPORT.ZIP", "70000", "1", "7", "12", "22"}));
  // The temporary file of the rewrite is gone: the header is all that is left.
  EXPECT_EQ(testsupport::ListDir(dir_ / "nsv"), std::vector<std::string>{"REPORT.HDR"});
}

// The daily step rewrites the staged header while the receive scan still holds it open; the
// scan's later close must leave the new header in place.
TEST_F(TransferFilesTest, RewriteWhileTheHeaderIsOpenForReadingTakesEffect) {
  WriteStagedHeader(Dos("R.HDR"), "R.ZIP", 40000, 0, "7", 12, 21);
  ASSERT_EQ(ReadHeaderKind(Dos("R.HDR")), HeaderKind::kStaged);
  ReadStagedFields();
  // The read above took next part 0 and day 21; the file must hold 1 and 22 even after the reading
  // channel is closed.
  WriteStagedHeader(Dos("R.HDR"), "R.ZIP", 40000, 1, "7", 12, 22);
  CloseHeader();
  EXPECT_EQ(ReadFile(dir_ / "R.HDR"),
            CrLf({"30k Part Transfer", "R.ZIP", "40000", "1", "7", "12", "22"}));
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), std::vector<std::string>{"R.HDR"});
}

TEST_F(TransferFilesTest, StagedHeaderInMissingDirectoryStopsWithError3) {
  const Joined path = Dos("absent/REPORT.HDR");
  // The statement runs in a child process, so the stop does not end this one and RunState here is
  // unchanged. The directory is shared by both, which lets the listing afterwards show that
  // neither "absent" nor a temporary file was created.
  EXPECT_EXIT(
      {
        StdoutToStderr();
        WriteStagedHeader(path, "REPORT.ZIP", 70000, 0, "7", 12, 21);
      },
      testing::ExitedWithCode(3), "^Runtime error 003 at ");
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), std::vector<std::string>{});
}

TEST_F(TransferFilesTest, AnswerFileInBothForms) {
  WriteSplitAnswers("C:\\FILES\\REPORT.ZIP");
  EXPECT_EQ(ReadFile(dir_ / "Send.HDR"), CrLf({"y", "C:\\FILES\\REPORT.ZIP", "30"}));
  // The mail form replaces the longer Split form whole.
  WriteMailAnswer();
  EXPECT_EQ(ReadFile(dir_ / "Send.HDR"), "s\r\n");
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), std::vector<std::string>{"Send.HDR"});
}

TEST_F(TransferFilesTest, NoticeNamesPartCountAndFile) {
  const auto notice = [](const std::string& line2) {
    return CrLf({"Parlowen Version .1 Mail:->", line2,
                 "  This file has come over your network from Node:-> Source-Ver.",
                 "  Parlowen.EXE must be Installed Properly to Re-Join this File.",
                 "  Parlowen Version .1 written by Tarn to run with RECVZIP",
                 "  written by Quillfen."});
  };
  WriteNotice(3, "REPORT.ZIP");
  EXPECT_EQ(ReadFile(dir_ / "Message.KVT"),
            notice("     You Have Recieved in 3 Part(s) the file REPORT.ZIP."));
  // The count grows by two characters and the name shrinks by four, so this notice is two bytes
  // shorter than the first. Leftover bytes of the old file would show.
  WriteNotice(100, "README");
  EXPECT_EQ(ReadFile(dir_ / "Message.KVT"),
            notice("     You Have Recieved in 100 Part(s) the file README."));
}

struct KindCase {
  std::string line1;
  HeaderKind kind;
};

TEST_F(TransferFilesTest, OnlyTheExactMarkMakesAStagedHeader) {
  // The line end may be missing at the end of the file, but a blank on either side or a different
  // case spoils the mark. A lone LF does not end the line: it stays in the text, and the mark no
  // longer matches.
  const KindCase cases[] = {
      {"30k Part Transfer\r\n", HeaderKind::kStaged},
      {"30k Part Transfer", HeaderKind::kStaged},
      {"30k Part Transfer \r\n", HeaderKind::kRejoin},
      {" 30k Part Transfer\r\n", HeaderKind::kRejoin},
      {"30K Part Transfer\r\n", HeaderKind::kRejoin},
      {"30k part transfer\r\n", HeaderKind::kRejoin},
      {"30k Part Transfer\n7\r\n", HeaderKind::kRejoin},
      {"", HeaderKind::kRejoin},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE("line 1: \"" + c.line1 + "\"");
    WriteFile(dir_ / "X.HDR", c.line1);
    EXPECT_EQ(ReadHeaderKind(Dos("X.HDR")), c.kind);
    // Without a CR, find gives npos and substr keeps the whole text, so the LF case expects the
    // name to contain "\n7".
    const std::string expectedName = c.line1.substr(0, c.line1.find('\r'));
    EXPECT_EQ(RunState.FileName, expectedName.substr(0, 79).c_str());
    CloseHeader();
    EXPECT_EQ(RunState.InFile.Mode, ChannelMode::kClosed);
  }
}

TEST_F(TransferFilesTest, RejoinHeaderReadsNameAndSize) {
  // Blanks and empty lines before the number are skipped, and reading stops at the blank after it,
  // so "  70000  rest" gives 70000. At the end of the file the size is 0. A null name stands for
  // the 100-character line, which is cut to 79.
  const struct {
    std::string bytes;
    const char* name;
    int32_t size;
  } cases[] = {
      {"REPORT.ZIP\r\n70000\r\n", "REPORT.ZIP", 70000},
      {"REPORT.ZIP\r\n  70000  rest\r\n", "REPORT.ZIP", 70000},
      {"REPORT.ZIP\r\n\r\n\r\n5\r\n", "REPORT.ZIP", 5},
      {"REPORT.ZIP\r\n", "REPORT.ZIP", 0},
      {"REPORT.ZIP", "REPORT.ZIP", 0},
      {std::string(100, 'N') + "\r\n12\r\n", nullptr, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteFile(dir_ / "REPORT.HDR", c.bytes);
    // No case expects -1, so a size that ReadRejoinSize failed to set cannot pass for the 0 of a
    // missing line.
    RunState.FileSize = -1;
    EXPECT_EQ(ReadHeaderKind(Dos("REPORT.HDR")), HeaderKind::kRejoin);
    ReadRejoinSize();
    CloseHeader();
    EXPECT_EQ(RunState.FileName, c.name ? c.name : std::string(79, 'N').c_str());
    EXPECT_EQ(RunState.FileSize, c.size);
  }
}

TEST_F(TransferFilesTest, StagedHeaderReadsBackWhatWasWritten) {
  // The node fills all six characters of its field, and the size needs more than 16 bits: cut to
  // its low 16 bits, 3072000 would come back as 57344.
  WriteStagedHeader(Dos("DATA.HDR"), "DATA.TAR", 3072000, 99, "123456", 1, 31);
  ASSERT_EQ(ReadHeaderKind(Dos("DATA.HDR")), HeaderKind::kStaged);
  ReadStagedFields();
  CloseHeader();
  ExpectStagedFields("DATA.TAR", 3072000, 99, "123456", 1, 31);
}

TEST_F(TransferFilesTest, StagedHeaderFieldsCutAndKeepLow16Bits) {
  WriteFile(dir_ / "A.HDR",
            CrLf({"30k Part Transfer", "A.ZIP", "70000", "65537", "ABCDEFGH", "40000", "-1"}));
  ASSERT_EQ(ReadHeaderKind(Dos("A.HDR")), HeaderKind::kStaged);
  ReadStagedFields();
  CloseHeader();
  // 65537 is 65536 + 1, so the low 16 bits give 1.
  EXPECT_EQ(RunState.NextPart, 1);
  EXPECT_EQ(RunState.StagedNode, "ABCDEF");
  // 40000 does not fit a signed 16-bit field and wraps to 40000 - 65536 = -25536.
  EXPECT_EQ(RunState.StagedMonth, -25536);
  EXPECT_EQ(RunState.StagedDay, -1);
}

TEST_F(TransferFilesTest, ShortStagedHeaderGivesEmptyTextsAndZeros) {
  WriteFile(dir_ / "A.HDR", CrLf({"30k Part Transfer"}));
  // Values other than the expected ones, so the zeros must come from the read. FileName needs no
  // such start: ReadHeaderKind leaves the mark in it.
  RunState.FileSize = RunState.NextPart = RunState.StagedMonth = RunState.StagedDay = 5;
  RunState.StagedNode = "9";
  ASSERT_EQ(ReadHeaderKind(Dos("A.HDR")), HeaderKind::kStaged);
  ReadStagedFields();
  CloseHeader();
  ExpectStagedFields("", 0, 0, "", 0, 0);
}

// A number line that is not a number is reported to the caller, nothing left pending, so that
// one header from the network cannot stop the scan.
TEST_F(TransferFilesTest, ANumberLineThatIsNoNumberIsReportedNotFatal) {
  // 4294967300 is 2^32 + 4 and would pass as 4 if it wrapped. Hexadecimal is taken with "$", as in
  // "$10" for 16 below, but not with "0x".
  for (const char* size : {"70k", "xyz", "4294967300", "0x4"}) {
    SCOPED_TRACE(size);
    WriteFile(dir_ / "R.HDR", CrLf({"R.ZIP", size}));
    ReadHeaderKind(Dos("R.HDR"));
    EXPECT_FALSE(ReadRejoinSize());
    EXPECT_EQ(IoResult, 0);
    CloseHeader();
  }
  WriteFile(dir_ / "R.HDR", CrLf({"R.ZIP", "$10"}));
  ReadHeaderKind(Dos("R.HDR"));
  EXPECT_TRUE(ReadRejoinSize());
  EXPECT_EQ(RunState.FileSize, 16);
  CloseHeader();

  // The numbers index the lines from 0. Index 4, the node, is left out because it is text and
  // accepts "12a".
  const std::pair<size_t, const char*> lines[] = {
      {2, "size"}, {3, "next-part"}, {5, "month"}, {6, "day"}};
  for (const auto& [line, name] : lines) {
    SCOPED_TRACE(name);
    std::vector<std::string> staged = {"30k Part Transfer", "S.ZIP", "70000", "1", "7", "1", "2"};
    staged[line] = "12a";
    WriteFile(dir_ / "S.HDR", CrLf(staged));
    ReadHeaderKind(Dos("S.HDR"));
    const char* bad = ReadStagedFields();
    EXPECT_STREQ(bad, name);
    EXPECT_EQ(IoResult, 0);
    CloseHeader();
  }
}

TEST_F(TransferFilesTest, VanishedHeaderStopsWithError2) {
  // The pattern is anchored at both ends, so the error line must be all that the child writes.
  EXPECT_EXIT(
      {
        StdoutToStderr();
        ReadHeaderKind(Dos("GONE.HDR"));
      },
      testing::ExitedWithCode(2), "^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
}

// A full disk while the staged header is rewritten: the old header stays whole and the
// temporary file is removed. Needs a small tmpfs, so root.
TEST_F(TransferFilesTest, FullDiskLeavesTheOldStagedHeaderIntact) {
  const std::string nsv = dir_ / "nsv";
  testsupport::MakeDirs(nsv);
  // The 16k limit runs out of data space while 64 inodes leave room for another file. The
  // temporary can thus be created, and the failure comes from writing to it, as error 101.
  if (mount("tmpfs", nsv.c_str(), "tmpfs", 0, "size=16k,nr_inodes=64") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // The destructor unmounts on every way out of the test body, a failed ASSERT included, and
  // before the fixture's dir_ is destroyed. The child of the death test leaves through exit, which
  // does not destroy locals, so the mount stays for the checks below.
  struct Unmount {
    std::string dir;
    ~Unmount() { EXPECT_EQ(umount(dir.c_str()), 0); }
  } unmount{nsv};
  const Joined path = Dos("nsv/REPORT.HDR");
  WriteStagedHeader(path, "REPORT.ZIP", 70000, 0, "7", 12, 21);
  const std::string old = ReadFile(nsv + "/REPORT.HDR");
  // Fill every block that is left.
  FILE* filler = fopen((nsv + "/filler").c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  const std::string block(512, 'F');
  // The flush after each block makes a full disk show at once, where stdio would otherwise hold
  // the bytes in its buffer.
  while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
  }
  fclose(filler);

  EXPECT_EXIT(
      {
        StdoutToStderr();
        WriteStagedHeader(path, "REPORT.ZIP", 70000, 1, "7", 12, 22);
      },
      testing::ExitedWithCode(101), "^Runtime error 101 at ");
  EXPECT_EQ(ReadFile(nsv + "/REPORT.HDR"), old);
  // The parentheses keep the macro from splitting the list at its comma.
  EXPECT_EQ(testsupport::ListDir(nsv), (std::vector<std::string>{"REPORT.HDR", "filler"}));
}

}  // namespace
