// The checks of a transfer: computed from a file in one pass, written as lines after a header's
// size line and read back, and every damage to the lines told apart from a header without them.
#include "files/transfer_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "files/file_lines.h"
#include "files/header_reader.h"
#include "files/rejoin_header.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test works in a temporary directory of its own, made the current one, so the fixed names
// F.HDR and F.ZIP do not meet between tests.
class TransferChecksTest : public ::testing::Test {
 protected:
  Joined Dos(const std::string& name) { return Joined(DosPath(dir_ / name).c_str()); }

  // A header of the lines, read up to its size line as the receive scan reads it, then its checks.
  ChecksFound ReadBack(const std::vector<std::string>& lines, int partCount,
                       TransferChecks& checks) {
    // The order is fixed: ReadHeaderKind opens the header on InFile, ReadRejoinSize moves past the
    // size line where ReadHeaderChecks takes over, and CloseHeader frees the channel for the next
    // case. The same F.HDR is written afresh for each call.
    WriteFile(dir_ / "F.HDR", CrLf(lines));
    ReadHeaderKind(Dos("F.HDR"));
    EXPECT_TRUE(ReadRejoinSize());
    const ChecksFound found = ReadHeaderChecks(partCount, checks);
    CloseHeader();
    return found;
  }

  // Must stay declared before inDir_, which is built from its path; members are built in the order
  // of declaration and destroyed in reverse.
  testsupport::TempDir dir_;
  testsupport::InDirectory inDir_{dir_.Path()};
};

// The i / 256 term shifts each block of 256 bytes, without which i * 7 would repeat every 256
// bytes. As 30720 is a multiple of 256, the full parts would then be alike and have the same CRC;
// with it they begin with 0 and 120, and the short third part with 240.
std::string Pattern(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// The values zlib gives for the whole of the 70000-byte pattern and for its three parts.
TEST_F(TransferChecksTest, AFileAndEachOfItsPartsInOnePass) {
  // 70000 bytes are two full parts of 30720 and one of 8560, so both the full and the short ending
  // of a part are computed.
  WriteFile(dir_ / "F.ZIP", Pattern(70000));
  TransferChecks checks;
  ASSERT_EQ(ComputeTransferChecks(Dos("F.ZIP"), checks), 0);
  EXPECT_EQ(checks.File, 0x59AFA61Bu);
  ASSERT_EQ(checks.Parts, 3);
  EXPECT_EQ(checks.Part[0], 0x704CBB12u);
  EXPECT_EQ(checks.Part[1], 0x51CD0EFBu);
  EXPECT_EQ(checks.Part[2], 0x902A029Cu);

  // The second reader of whole files must agree with the value computed alongside the parts.
  uint32_t crc = 0;
  int64_t length = 0;
  ASSERT_EQ(FileCrc32(Dos("F.ZIP"), crc, length), 0);
  EXPECT_EQ(crc, 0x59AFA61Bu);
  EXPECT_EQ(length, 70000);

  // A part exactly full makes no empty part after it; a missing file is DOS error 2.
  WriteFile(dir_ / "G.ZIP", Pattern(30720));
  // The same checks, still holding three parts, are used again: a count of 1 also shows that the
  // earlier parts are not added to.
  ASSERT_EQ(ComputeTransferChecks(Dos("G.ZIP"), checks), 0);
  EXPECT_EQ(checks.Parts, 1);
  EXPECT_EQ(ComputeTransferChecks(Dos("NONE.ZIP"), checks), 2);
}

// The bytes of the header are compared as well as the values read back, since a writer and a
// reader that shared a mistake would still agree with each other.
TEST_F(TransferChecksTest, WrittenAfterTheSizeLineAndReadBack) {
  TransferChecks written;
  written.File = 0x0123ABCDu;
  written.Parts = 2;
  written.Part[0] = 0xDEADBEEFu;
  written.Part[1] = 0x00000001u;
  // PutTransferChecks writes on the open OutFile, so the header is created and its two lines are
  // put first; it is closed before it is read.
  CreateOutFile(Dos("F.HDR"));
  PutTextLine("F.ZIP");
  PutNumberLine(40000);
  PutTransferChecks(written);
  CloseOutFile();
  EXPECT_EQ(ReadFile(dir_ / "F.HDR"), CrLf({"F.ZIP", "40000", "CRC32 0123ABCD",
                                            "CRC32 .000 DEADBEEF", "CRC32 .001 00000001"}));

  TransferChecks read;
  ReadHeaderKind(Dos("F.HDR"));
  ASSERT_TRUE(ReadRejoinSize());
  ASSERT_EQ(ReadHeaderChecks(2, read), ChecksFound::kValid);
  CloseHeader();
  EXPECT_EQ(read.File, written.File);
  EXPECT_EQ(read.Parts, 2);
  EXPECT_EQ(read.Part[0], written.Part[0]);
  EXPECT_EQ(read.Part[1], written.Part[1]);
  // Checks without an identity line are still valid, and the identity then stays empty.
  EXPECT_TRUE(read.Identity.Empty());

  // The transfer's identity comes last and is read back.
  written.Identity = "20261226014807-00001F2A";
  CreateOutFile(Dos("F.HDR"));
  PutTextLine("F.ZIP");
  PutNumberLine(40000);
  PutTransferChecks(written);
  CloseOutFile();
  EXPECT_TRUE(ReadFile(dir_ / "F.HDR")
                  .ends_with("CRC32 .001 00000001\r\nTRANSFER "
                             "20261226014807-00001F2A\r\n"));
  ReadHeaderKind(Dos("F.HDR"));
  ASSERT_TRUE(ReadRejoinSize());
  // The part count passed is still 2: the identity line is not counted as a part.
  ASSERT_EQ(ReadHeaderChecks(2, read), ChecksFound::kValid);
  CloseHeader();
  EXPECT_EQ(read.Identity, written.Identity);
}

// A send's identity: the date and time, and the process, in the identity line's own layout.
TEST_F(TransferChecksTest, ANewIdentityReadsBackFromItsLine) {
  // The time is the real clock's, so its digits are not compared with a fixed value; reading the
  // line back proves their layout, and the process number is compared exactly.
  const TransferIdentity made = NewTransferIdentity();
  TransferIdentity read;
  ASSERT_TRUE(ReadIdentityLine(IdentityLine(made, 0), read)) << IdentityLine(made, 0).CStr();
  EXPECT_EQ(read, made);
  // The '-', eight digits and the closing zero take 10 of the 16 characters.
  char pid[16];
  std::snprintf(pid, sizeof pid, "-%08X", static_cast<unsigned>(DosProcessId()));
  EXPECT_TRUE(std::string(made.CStr()).ends_with(pid)) << made.CStr();
}

// The sender's node number rides on the identity line; only a plain number 1 to 65535 right
// after "FROM" names it, and anything else names nobody (nothing is then sent back).
TEST_F(TransferChecksTest, TheSendersNodeIsReadOnlyFromItsExactWords) {
  const TransferIdentity identity = "20261226014807-00001F2A";
  EXPECT_EQ(std::string(IdentityLine(identity, 7).CStr()),
            "TRANSFER 20261226014807-00001F2A FROM 7");
  EXPECT_EQ(std::string(IdentityLine(identity, 0).CStr()), "TRANSFER 20261226014807-00001F2A");
  const std::string head = "TRANSFER 20261226014807-00001F2A";
  // The cases stand on both sides of each limit: 65535 and 65536 for the range, "7" and "07" for
  // the leading zero, six digits for the length, and a closing blank against a blank with words
  // after it. In the last case the number is good but the identity has a letter among its digits,
  // so the sender is not believed either.
  const struct {
    std::string line;
    int32_t from;
  } cases[] = {
      {head + " FROM 7", 7},
      {head + " FROM 65535", 65535},
      {head + " FROM 12 LATER WORDS", 12},
      {head, 0},
      {head + " FROM 65536", 0},
      {head + " FROM 0", 0},
      {head + " FROM 07", 0},
      {head + " FROM 123456", 0},
      {head + " FROM -3", 0},
      {head + " FROM 7x", 0},
      {head + " FROM ", 0},
      {head + " FROM 7 ", 0},
      {head + " from 7", 0},
      {head + "  FROM 7", 0},
      {head + " FROM 1:2/3", 0},
      {"TRANSFER 2026122601480X-00001F2A FROM 7", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SenderOfIdentityLine(Joined(c.line.c_str())), c.from) << c.line;

  // Through a header: written, read back, and the checks still valid.
  TransferChecks written;
  // File and Part[0] keep their zeros: a check of 0 is a value like any other, written as 00000000
  // and read back as valid.
  written.Parts = 1;
  written.Identity = identity;
  written.From = 42;
  CreateOutFile(Dos("G.HDR"));
  PutTextLine("G.ZIP");
  PutNumberLine(100);
  PutTransferChecks(written);
  CloseOutFile();
  TransferChecks read;
  ReadHeaderKind(Dos("G.HDR"));
  ASSERT_TRUE(ReadRejoinSize());
  ASSERT_EQ(ReadHeaderChecks(1, read), ChecksFound::kValid);
  CloseHeader();
  EXPECT_EQ(read.From, 42);
  EXPECT_EQ(read.Identity, identity);
}

// Each case goes through both readers, ReadHeaderChecks from a file and ReadCheckLines from lines
// in memory, and must get the same verdict. A new case in the table therefore tests both.
TEST_F(TransferChecksTest, LinesThatAreNotTheLayoutAreDamagedOrNone) {
  const std::string file = "CRC32 0123ABCD";
  const std::string part0 = "CRC32 .000 DEADBEEF";
  const std::string part1 = "CRC32 .001 00000001";
  static constexpr char kIdentity[] = "TRANSFER 20261226014807-00001F2A";
  // The lines stand after the size line, for a file of two parts. Most cases change one thing in
  // the valid layout, so that a failure points to the rule that was broken.
  struct Case {
    const char* what;
    std::vector<std::string> after;
    ChecksFound found;
  } cases[] = {
      {"two lines only", {}, ChecksFound::kNone},
      {"blank lines only", {"", "  ", "\t"}, ChecksFound::kNone},
      {"a line of another kind", {"hello"}, ChecksFound::kDamaged},
      {"a blank line, then checks", {"", file, part0, part1}, ChecksFound::kDamaged},
      {"the word in small letters", {"crc32 0123ABCD", part0, part1}, ChecksFound::kDamaged},
      {"a tab after the word", {"CRC32\t0123ABCD", part0, part1}, ChecksFound::kDamaged},
      {"a blank before the word", {" CRC32 0123ABCD", part0, part1}, ChecksFound::kDamaged},
      {"the layout", {file, part0, part1}, ChecksFound::kValid},
      {"with the identity", {file, part0, part1, kIdentity}, ChecksFound::kValid},
      {"with words after the identity",
       {file, part0, part1, kIdentity + std::string(" FROM 1:2/3")},
       ChecksFound::kValid},
      {"an identity of small letters",
       {file, part0, part1, "TRANSFER 20261226014807-00001f2a"},
       ChecksFound::kDamaged},
      {"an identity cut short",
       {file, part0, part1, "TRANSFER 2026122601480-00001F2A"},
       ChecksFound::kDamaged},
      {"a blank closing the identity",
       {file, part0, part1, kIdentity + std::string(" ")},
       ChecksFound::kDamaged},
      {"a line after the identity", {file, part0, part1, kIdentity, ""}, ChecksFound::kDamaged},
      {"the identity before the parts", {file, kIdentity, part0, part1}, ChecksFound::kDamaged},
      {"a part's line missing", {file, part0}, ChecksFound::kDamaged},
      {"one part line too many",
       {file, part0, part1, "CRC32 .002 00000002"},
       ChecksFound::kDamaged},
      {"a line after the last", {file, part0, part1, "x"}, ChecksFound::kDamaged},
      {"parts out of order", {file, part1, part0}, ChecksFound::kDamaged},
      {"small hexadecimal letters", {"CRC32 0123abcd", part0, part1}, ChecksFound::kDamaged},
      {"seven digits", {"CRC32 0123ABC", part0, part1}, ChecksFound::kDamaged},
      {"two blanks", {file, "CRC32  .000 DEADBEEF", part1}, ChecksFound::kDamaged},
      {"no file line", {part0, part1}, ChecksFound::kDamaged},
  };
  for (const Case& c : cases) {
    // A size of 40000 makes two parts, 30720 and 9280 bytes, in keeping with the count of 2 given
    // to both readers; ReadBack does not work the count out from the size.
    std::vector<std::string> lines = {"F.ZIP", "40000"};
    lines.insert(lines.end(), c.after.begin(), c.after.end());
    TransferChecks checks;
    EXPECT_EQ(ReadBack(lines, 2, checks), c.found) << c.what;

    // For the case without lines the vector is empty and its data() may be null; ReadCheckLines
    // tests the count before it looks at a line.
    std::vector<Joined> joined;
    for (const std::string& line : c.after) joined.emplace_back(line.c_str());
    EXPECT_EQ(ReadCheckLines(joined.data(), static_cast<int>(joined.size()), 2, checks), c.found)
        << c.what << " (as lines)";
  }
}

}  // namespace
