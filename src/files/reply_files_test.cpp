/*
 * Checks that the writer and the strict reader of replies agree on one exact layout. Replies are
 * built in memory, turned into bytes, compared with literal text and read back field by field;
 * then texts that each stray from the layout must be refused. The names are checked against a
 * CRC-32 worked out by the test support, and the list of nodes without replies is read from an
 * environment variable that the last test changes case by case. No reply file is written to disk
 * here.
 */
#include "files/reply_files.h"

#include <gtest/gtest.h>

#include <string>

#include "support/check_lines.h"
#include "support/test_support.h"

namespace {

// ReplyBytes puts no null after the bytes, so the string is made from the count it returns.
std::string BytesOf(const Reply& reply) {
  char buffer[kReplyMax];
  return std::string(buffer, static_cast<size_t>(ReplyBytes(reply, buffer, sizeof buffer)));
}

TEST(ReplyFiles, AReceiptAndARequestReadBackAndAreNamedByTheirTransfer) {
  Reply receipt;
  receipt.Identity = "20261226014807-00001F2A";
  receipt.From = 7;
  receipt.Crc = 0x1A2B3C4Du;
  receipt.Day = 20261227;
  EXPECT_EQ(BytesOf(receipt),
            "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\n"
            "JOINED 20261227\r\n");
  // The copy keeps the day, so the request ends in ASKED 20261227.
  Reply request = receipt;
  request.Request = true;
  // Every fourth part from 0 to 96 makes 25, more than the 20 of one line: the first line ends at
  // .076 (19 * 4) and the second holds the other five.
  for (int n = 0; n < 25; ++n) request.Wanted[n * 4] = true;
  const std::string bytes = BytesOf(request);
  EXPECT_NE(bytes.find("\r\nPARTS .000 .004"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(".076\r\nPARTS .080 .084 .088 .092 .096\r\nASKED 20261227\r\n"),
            std::string::npos)
      << bytes;
  for (const Reply& reply : {receipt, request}) {
    const std::string written = BytesOf(reply);
    // A new Reply for each round, so that no field read from the receipt can pass for one of the
    // request.
    Reply read;
    ASSERT_TRUE(ReadReply(written.data(), static_cast<int>(written.size()), read)) << written;
    EXPECT_EQ(read.Request, reply.Request);
    EXPECT_EQ(read.Identity, reply.Identity);
    EXPECT_EQ(read.From, 7);
    EXPECT_EQ(read.Crc, reply.Crc);
    EXPECT_EQ(read.Day, reply.Day);
    for (int n = 0; n < kMostParts; ++n) EXPECT_EQ(read.Wanted[n], reply.Wanted[n]) << n;
  }
  const Joined name(ReplyName(receipt.Identity, false));
  EXPECT_EQ(std::string(name.CStr()),
            testsupport::Hex8(testsupport::PlainCrc32("20261226014807-00001F2A")) + ".PWR");
  EXPECT_TRUE(IsReplyName(name, false));
  EXPECT_FALSE(IsReplyName(name, true));
  EXPECT_TRUE(IsReplyName(Joined(ReplyName(receipt.Identity, true)), true));
  // The first has the right length but small letters, the second is a digit short, the third has
  // the extension of a header, and the fourth is too short for eight digits and an extension.
  for (const char* other : {"c0bda0a1.PWR", "C0BDA0A.PWR", "C0BDA0A1.HDR", "REPORT.PWR"}) {
    EXPECT_FALSE(IsReplyName(Joined(other), false)) << other;
  }
}

TEST(ReplyFiles, AnythingButTheExactLayoutIsNoReply) {
  const std::string id = "TRANSFER 20261226014807-00001F2A FROM 7\r\n";
  const std::string crc = "CRC32 1A2B3C4D\r\n";
  // After the two texts with too few lines, each entry is a whole reply with one thing wrong, so
  // that a refusal points at one rule: month 13, a missing last CR LF, bare LFs, an empty line at
  // the end, a request without PARTS, or one closed by JOINED. Two blanks before .001 make the
  // rest six characters long, no multiple of five.
  const char* const bad[] = {
      "",
      "Parlowen receipt\r\n",
      "parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nJOINED "
      "20261227\r\n",
      "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A\r\nCRC32 1A2B3C4D\r\nJOINED "
      "20261227\r\n",
      "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7 MORE\r\nCRC32 "
      "1A2B3C4D\r\nJOINED 20261227\r\n",
      "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1a2b3c4d\r\nJOINED "
      "20261227\r\n",
      "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nJOINED "
      "20261327\r\n",
      "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nJOINED "
      "20261227",
      "Parlowen receipt\nTRANSFER 20261226014807-00001F2A FROM 7\nCRC32 1A2B3C4D\nJOINED "
      "20261227\n",
      "Parlowen receipt\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nJOINED "
      "20261227\r\n\r\n",
      "Parlowen request\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nASKED "
      "20261227\r\n",
      "Parlowen request\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nPARTS "
      ".003 .001\r\nASKED 20261227\r\n",
      "Parlowen request\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nPARTS "
      ".001 .001\r\nASKED 20261227\r\n",
      "Parlowen request\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nPARTS "
      ".100\r\nASKED 20261227\r\n",
      "Parlowen request\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nPARTS "
      " .001\r\nASKED 20261227\r\n",
      "Parlowen request\r\nTRANSFER 20261226014807-00001F2A FROM 7\r\nCRC32 1A2B3C4D\r\nPARTS "
      ".001\r\nJOINED 20261227\r\n",
  };
  for (const char* text : bad) {
    Reply read;
    EXPECT_FALSE(ReadReply(text, static_cast<int>(std::string(text).size()), read)) << text;
  }
  Reply read;
  std::string parts = "PARTS";
  // Gives .010 to .030, all well formed and ascending, so that only the count of 21 can be the
  // reason for the refusal.
  for (int n = 0; n < 21; ++n) parts += " .0" + std::to_string(10 + n);
  const std::string long21 = "Parlowen request\r\n" + id + crc + parts + "\r\nASKED 20261227\r\n";
  EXPECT_FALSE(ReadReply(long21.data(), static_cast<int>(long21.size()), read))
      << "at most 20 parts a line";
}

TEST(ReplyFiles, TheNodesTheLoopIsTurnedOffFor) {
  testsupport::SavedVariables saved{{"PARLOWEN_NO_REPLIES"}};
  // 17 and 70 contain a 7 without being node 7, while 007 has its value. 65543 is 65536 + 7, which
  // would look like 7 if the number were cut to 16 bits.
  const struct {
    const char* value;  // nullptr: not set
    int32_t node;
    bool off;
  } cases[] = {
      {nullptr, 7, false}, {"", 7, false},      {"7", 7, true},   {"3, 7", 7, true},
      {"3,7", 7, true},    {"17", 7, false},    {"70", 7, false}, {"*", 7, true},
      {"1x7", 7, true},    {"65543", 7, false}, {"007", 7, true},
  };
  for (const auto& c : cases) {
    // A variable that is not set and one set to nothing are separate cases, and both must leave
    // the replies on.
    if (c.value == nullptr) {
      testsupport::UnsetEnv("PARLOWEN_NO_REPLIES");
    } else {
      testsupport::SetEnv("PARLOWEN_NO_REPLIES", c.value);
    }
    EXPECT_EQ(RepliesOffFor(c.node), c.off) << (c.value ? c.value : "unset");
  }
}

}  // namespace
