// Netmail packets: the type-2+ header and packed message field by field, the message text, and
// adding to a packet that waits in the outbound. That a tosser accepts them: recvzip_test.
#include "recvzip/binkp/netmail_packet.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "support/ftn_address.h"
#include "support/test_support.h"

namespace ts = testsupport;

namespace {

// Checks the packet code at the level of bytes, comparing with offsets and literals written out by
// hand. The first three tests work on buffers alone: header, packed message, and text conversion.
// The last one writes real files in a temporary directory, where each step builds on the packet
// the step before it left. Word reads numbers low byte first, apart from the code under test.
int Word(const uint8_t* bytes, int at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

// One-digit hour, minute and second show the zero padding in the message date, and December shows
// the header's month counting from 0.
const PacketTime kTime = {2026, 12, 24, 9, 5, 7};

TEST(NetmailPacket, HeaderFieldsOfTypeTwoPlus) {
  // Left unset on purpose of the checks below: the zeros they expect must come from
  // WritePacketHeader.
  uint8_t header[kPacketHeaderSize];
  WritePacketHeader(Address("2:5020/1024.1"), Address("1:123/45.6"), kTime, header);
  const std::pair<int, int> words[] = {
      {0, 1024}, {2, 45},      {4, 2026},    {6, 11},    {8, 24},   {10, 9}, {12, 5},
      {14, 7},   {16, 0},      {18, 2},      {20, 5020}, {22, 123}, {34, 2}, {36, 1},
      {38, 0},   {40, 0x0100}, {44, 0x0001}, {46, 2},    {48, 1},   {50, 1}, {52, 6},
  };
  for (const auto& [at, value] : words) EXPECT_EQ(Word(header, at), value) << "offset " << at;
  for (int at = 26; at < 34; ++at) EXPECT_EQ(header[at], 0) << "password byte " << at;
  // The capability word and its copy are each other's bytes swapped.
  EXPECT_EQ(header[40], header[45]);
  // Bytes 41 and 44 hold the 1, bytes 40 and 45 the 0.
  EXPECT_EQ(header[41], header[44]);
}

TEST(NetmailPacket, PackedMessageWithKludgesAndText) {
  NetmailMessage message;
  message.From = Address("2:5020/1024.1");
  message.To = Address("1:123/45");
  message.Time = kTime;
  message.FromName = "Parlowen";
  message.ToName = "Sysop";
  message.Subject = "Notice";
  message.Text = "one\r  two\r";
  message.TextLength = 10;
  uint8_t out[512];
  int length = WritePackedMessage(message, out, sizeof out);
  // Must stop the test on failure, because the string below takes length - 14 bytes and a result
  // of -1 would give a huge count.
  ASSERT_GT(length, 14);
  EXPECT_EQ(Word(out, 0), 2);
  EXPECT_EQ(Word(out, 2), 1024);
  EXPECT_EQ(Word(out, 4), 45);
  EXPECT_EQ(Word(out, 6), 5020);
  EXPECT_EQ(Word(out, 8), 123);
  const std::string rest(reinterpret_cast<const char*>(out) + 14, length - 14);
  // The explicit 42 keeps the NULs inside the literal: 20 bytes of date, 6 of addressee, 9 of
  // sender and 7 of subject. Only the sender has a point, so FMPT appears and TOPT does not.
  EXPECT_EQ(rest, std::string("24 Dec 26  09:05:07\0Sysop\0Parlowen\0Notice\0", 42) +
                      "\x01INTL 1:123/45 2:5020/1024\r\x01"
                      "FMPT 1\rone\r  two\r" +
                      std::string(1, '\0'));
  // One byte too few must be refused, though only the closing NUL is missing.
  EXPECT_EQ(WritePackedMessage(message, out, length - 1), -1);
}

TEST(NetmailPacket, TextOfANoticeFile) {
  struct Case {
    std::string in;
    std::string out;  // "-" when refused
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\rb\r"},
      {"a\nb", "a\rb\r"},
      {"     five\r\n", "     five\r"},
      {"a\r\n\x1a"
       "after",
       "a\r"},
      {"", ""},
      {std::string("a\0b", 3), "-"},
      {std::string(kNetmailTextMax, 'x'), "-"},  // no room for the closing CR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    // Keeps bytes of earlier cases, so the comparison takes just the returned length.
    static char out[kNetmailTextMax];
    int length = NetmailTextOf(c.in.data(), static_cast<int>(c.in.size()), out, kNetmailTextMax);
    EXPECT_EQ(length < 0 ? std::string("-") : std::string(out, length), c.out);
  }
}

// A second message goes into the packet that waits, before its end; a damaged packet is left.
TEST(NetmailPacket, AddsToTheWaitingPacket) {
  ts::TempDir dir;
  ts::InDirectory here(dir.Path());
  OutboundPlace place{Joined(ts::DosPath(dir.Path()).c_str()), Joined("00010007")};
  uint8_t header[kPacketHeaderSize];
  WritePacketHeader(Address("1:1/1"), Address("1:1/7"), kTime, header);
  // AddToNetmailPacket does not look inside a message, so three bytes are enough here.
  const uint8_t first[] = {2, 0, 'A'};
  const uint8_t second[] = {2, 0, 'B'};
  ASSERT_EQ(AddToNetmailPacket(place, header, first, sizeof first), kDosOk);
  ASSERT_EQ(AddToNetmailPacket(place, header, second, sizeof second), kDosOk);
  const std::string packet = ts::ReadFile(dir / "00010007.out");
  // After the header come 3 + 3 + 2 bytes: both messages in order and a single packet end.
  EXPECT_EQ(packet, std::string(reinterpret_cast<const char*>(header), kPacketHeaderSize) +
                        std::string("\2\0A\2\0B\0\0", 8));
  // Leaves 65 bytes, above the minimum of 60, so it is the missing second zero that gets the
  // packet refused.
  ts::WriteFile(dir / "00010007.out", packet.substr(0, packet.size() - 1));
  EXPECT_EQ(AddToNetmailPacket(place, header, first, sizeof first), kPacketDamaged);
  EXPECT_EQ(ts::ReadFile(dir / "00010007.out"), packet.substr(0, packet.size() - 1));
  EXPECT_EQ(ts::ListDir(dir.Path()), std::vector<std::string>{"00010007.out"});
}

}  // namespace
