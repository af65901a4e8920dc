/*
 * Tests the sent record at three levels: the text of a single line, the reckoning of days, and the
 * file as RecordSent builds it up on disk. The first two need no directory, since those functions
 * work on their arguments alone. The file test points RunState.NsvDir at a temporary directory and
 * locks it before the first RecordSent, as the record is read from there; it then reads the file
 * back with ReadSentRecord and judges which entries are left, their order and their count.
 */
#include "files/sent_record.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::ReadFile;

constexpr char kLine[] = "20261226014807-00001F2A 7 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP";

TEST(SentRecord, TheLineReadsBackAndAnythingElseIsNoEntry) {
  SentTransfer entry;
  ASSERT_TRUE(ReadSentLine(Joined(kLine), entry));
  EXPECT_EQ(entry.Identity, "20261226014807-00001F2A");
  EXPECT_EQ(entry.Node, "7");
  EXPECT_EQ(entry.Crc, 0x1A2B3C4Du);
  EXPECT_EQ(entry.Parts, 3);
  EXPECT_EQ(entry.State, SentState::kSent);
  EXPECT_EQ(entry.SentDay, 20261226);
  EXPECT_EQ(entry.Path, "C:\\F\\R.ZIP");
  EXPECT_EQ(std::string(SentLine(entry).CStr()), kLine);
  // State J and JoinedDay are set together, as the reader refuses one without the other. The three
  // days differ, so a reader that swapped two of them would show in the second line.
  entry.State = SentState::kJoined;
  entry.JoinedDay = 20261228;
  entry.ServedDay = 20261227;
  entry.ServedThatDay = 2;
  entry.HeaderResends = 1;
  SentTransfer again;
  ASSERT_TRUE(ReadSentLine(SentLine(entry), again)) << SentLine(entry).CStr();
  EXPECT_EQ(std::string(SentLine(again).CStr()), SentLine(entry).CStr());

  const std::string id = "20261226014807-00001F2A ";
  // After the empty line, each one departs from kLine in a single place, so a line wrongly
  // accepted points at one rule.
  const char* const bad[] = {
      "",
      "20261226014807-00001F2a 7 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7! 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 1234567 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1a2b3c4d 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 101 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 03 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 X 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 S 0 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 S 20261332 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 J 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 S 20261226 20261227 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 S 20261226 0 0 0 0",
      "20261226014807-00001F2A 7 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP extra",
      "20261226014807-00001F2A  7 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP",
      "20261226014807-00001F2A 7 1A2B3C4D 3 S 20261226 0 0 0 0 C:\\F\\R.ZIP ",
  };
  for (const char* line : bad) {
    SentTransfer read;
    EXPECT_FALSE(ReadSentLine(Joined(line), read)) << line;
  }
}

TEST(SentRecord, DaysAndTheirWords) {
  EXPECT_EQ(std::string(StampWords(20261226).CStr()), "26 December 2026");
  // Crosses the end of a month and of a year: 31 December, 1 January, 2 January.
  EXPECT_EQ(DaysBetween(20261230, 20270102), 3);
  EXPECT_EQ(DaysBetween(20280228, 20280301), 2);  // a leap year
  EXPECT_EQ(DaysBetween(20270102, 20261230), 0);
}

// The record is the node's own: written whole beside the lock, the last kMostSentKept kept, one
// queued transfer a file, an entry replaced by its identity, and lines that are not the layout
// dropped.
TEST(SentRecord, KeepsTheLastHundredInTheLockedDirectory) {
  testsupport::TempDir dir;
  const std::string nsv = DosPath(dir.Path()) + "\\";
  RunState.NsvDir = nsv.c_str();
  ASSERT_EQ(DosLockDirectory(nsv.c_str(), kLockFileName), kDosOk);
  testsupport::WriteFile(dir / kSentRecordName, "not a line\r\n");
  // Numbers 0 to 104 go in, so the first five fall out and Entry[0] is number 5. State is left at
  // kSent, so the path they share does not make one replace another.
  for (int i = 0; i < kMostSentKept + 5; ++i) {
    SentTransfer entry;
    char id[32];
    std::snprintf(id, sizeof id, "20261226%06d-00000001", i);
    entry.Identity = id;
    entry.Node = "7";
    entry.Parts = 1;
    entry.SentDay = 20261226;
    entry.Path = "C:\\F\\R.ZIP";
    ASSERT_EQ(RecordSent(entry), kDosOk);
  }
  SentRecord record;
  ReadSentRecord(record);
  ASSERT_EQ(record.Count, kMostSentKept);
  EXPECT_EQ(record.Entry[0].Identity, "20261226000005-00000001") << "the oldest went";
  EXPECT_EQ(record.Entry[kMostSentKept - 1].Identity, "20261226000104-00000001");
  EXPECT_FALSE(ReadFile(dir / kSentRecordName).starts_with("not a line"));

  // A staged set-up of a file replaces an earlier queued one of that file only.
  SentTransfer queued = record.Entry[kMostSentKept - 1];
  // The copy keeps the path that the sent entries also bear, so the checks below show that the
  // state, and not the path alone, decides what is replaced.
  queued.Identity = "20261227000000-00000002";
  queued.State = SentState::kQueued;
  ASSERT_EQ(RecordSent(queued), kDosOk);
  SentTransfer later = queued;
  // Dropping the earlier queued entry leaves 99, and this one brings the count back to 100 without
  // another old entry going.
  later.Identity = "20261228000000-00000003";
  ASSERT_EQ(RecordSent(later), kDosOk);
  ReadSentRecord(record);
  EXPECT_EQ(FindSent(record, queued.Identity), nullptr);
  ASSERT_NE(FindSent(record, later.Identity), nullptr);
  EXPECT_NE(FindSent(record, "20261226000104-00000001"), nullptr) << "a sent one stays";

  // The same identity again is the same entry, moved on.
  later.State = SentState::kSent;
  ASSERT_EQ(RecordSent(later), kDosOk);
  ReadSentRecord(record);
  EXPECT_EQ(record.Count, kMostSentKept);
  EXPECT_EQ(FindSent(record, later.Identity)->State, SentState::kSent);
}

}  // namespace
