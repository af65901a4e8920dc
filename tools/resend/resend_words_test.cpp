// The PARTS and CRC words of parlowen-resend (tools/common/resend_words.h), which parlowen-status
// writes and parlowen-resend reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/resend_words.h"
#include "core/crc32.h"

namespace {

// Walks the indexes upwards, so the list comes out ascending whatever the order in the word:
// ".003,.001" is expected as {1, 3}.
std::vector<int> Named(const PartSet& parts) {
  std::vector<int> named;
  for (int n = 0; n < kMostParts; ++n) {
    if (parts.Wanted[n]) named.push_back(n);
  }
  return named;
}

TEST(ResendWords, PartsWordsReadAsTheirParts) {
  struct Case {
    const char* word;
    bool read;
    std::vector<int> parts;
  };
  // A run may name a single part but may not descend, and a comma must stand between two items.
  // ".100" has the right form but lies past the last part, .099.
  const Case cases[] = {
      {".001", true, {1}},      {".000,.003-.005,.099", true, {0, 3, 4, 5, 99}},
      {".007-.007", true, {7}}, {".003,.001", true, {1, 3}},
      {"", false, {}},          {".1", false, {}},
      {"001", false, {}},       {".100", false, {}},
      {".1a0", false, {}},      {".005-.003", false, {}},
      {".001,", false, {}},     {".001,,.002", false, {}},
      {".001 .002", false, {}}, {".001-", false, {}},
      {"ALL", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    PartSet parts;
    EXPECT_EQ(ReadPartsWord(c.word, parts), c.read);
    // A refused word is tested only for its refusal; what it leaves in the set is not checked.
    if (c.read) {
      EXPECT_FALSE(parts.All);
      EXPECT_EQ(Named(parts), c.parts);
    }
  }
  PartSet all;
  ASSERT_TRUE(ReadPartsWord("all", all));
  EXPECT_TRUE(all.All);
}

// A word written for parts reads back as exactly those parts, cut where the room ends.
TEST(ResendWords, WrittenWordsReadBackAndKeepToTheirRoom) {
  bool marked[kMostParts] = {};
  for (int n : {0, 1, 2, 5, 7, 8, 40, 99}) marked[n] = true;
  int next = 0;
  const Joined whole = PartsWord(marked, 0, kMostParts, 200, next);
  EXPECT_EQ(std::string(whole.CStr()), ".000-.002,.005,.007-.008,.040,.099");
  EXPECT_EQ(next, kMostParts);
  // The room of 14 is filled exactly: 9 characters for the run, 1 for the comma, 4 for ".005".
  // next is then 7, the first marked part left out, where a following call can start.
  const Joined cut = PartsWord(marked, 0, kMostParts, 14, next);
  EXPECT_EQ(std::string(cut.CStr()), ".000-.002,.005");
  EXPECT_EQ(next, 7);
  PartSet parts;
  ASSERT_TRUE(ReadPartsWord(whole.CStr(), parts));
  for (int n = 0; n < kMostParts; ++n) EXPECT_EQ(parts.Wanted[n], marked[n]) << n;
}

TEST(ResendWords, CheckWords) {
  uint32_t crc = 0;
  EXPECT_TRUE(ReadCheckWord("1a2B3c4D", crc));
  EXPECT_EQ(crc, 0x1A2B3C4Du);
  EXPECT_EQ(std::string(CheckDigits(crc).CStr()), "1A2B3C4D");
  // "0x1A2B3C" has the right length of eight, so only its x can refuse it.
  for (const char* bad : {"1A2B3C4", "1A2B3C4D5", "1A2B3C4G", "", "0x1A2B3C"}) {
    EXPECT_FALSE(ReadCheckWord(bad, crc)) << bad;
  }
}

}  // namespace
