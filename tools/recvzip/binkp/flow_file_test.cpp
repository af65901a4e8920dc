// The outbound's names, the busy flag and the flow file, against the outbound convention.
#include "recvzip/binkp/flow_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dos.h"
#include "support/ftn_address.h"
#include "support/test_support.h"

namespace ts = testsupport;

namespace {

TEST(OutboundPlace, NamesAsTheConventionHasThem) {
  struct Case {
    const char* self;
    const char* to;
    const char* dir;
    const char* base;
  };
  const Case cases[] = {
      {"2:5020/1", "2:5020/1024", "D:\\OUTB", "139c0400"},
      {"1:1/1", "1:1/7", "D:\\OUTB", "00010007"},
      {"1:1/1", "1:65535/255", "D:\\OUTB", "ffff00ff"},
      {"2:5020/1", "2:5020/1024.1", "D:\\OUTB\\139c0400.pnt", "00000001"},
      {"1:1/1", "2:5020/1024", "D:\\OUTB.002", "139c0400"},
      {"1:1/1", "4095:1/2.300", "D:\\OUTB.fff\\00010002.pnt", "0000012c"},
      {"3:1/1.5", "3:1/1", "D:\\OUTB", "00010001"},  // a point sends to its node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    OutboundPlace place = PlaceOf(Joined("D:\\OUTB"), Address(c.self), Address(c.to));
    EXPECT_EQ(place.Dir, c.dir);
    EXPECT_EQ(place.Base, c.base);
  }
  OutboundPlace point = PlaceOf(Joined("D:\\OUTB"), Address("1:1/1"), Address("1:1/7.3"));
  EXPECT_EQ(ListPath(point, "flo"), "D:\\OUTB\\00010007.pnt\\00000003.flo");
  EXPECT_EQ(BusyFlagPath(point), "D:\\OUTB\\00010007.pnt\\00000003.bsy");
}

class Outbound : public ::testing::Test {
 protected:
  void SetUp() override {
    ts::MakeDirs(dir_ / "outb");
    place_ = PlaceOf(OutboundDir(), Address("1:1/1"), Address("2:3/4.5"));
  }
  Joined OutboundDir() const { return Joined(ts::DosPath(dir_ / "outb").c_str()); }

  ts::TempDir dir_;
  OutboundPlace place_;
};

// The zone's outbound and the point's directory are made when missing; the outbound itself is
// binkd's and must exist.
TEST_F(Outbound, MakesTheDirectoriesOfAPlace) {
  ts::InDirectory here(dir_.Path());
  ASSERT_EQ(MakePlaceDirs(OutboundDir(), place_), kDosOk);
  EXPECT_TRUE(ts::Exists(dir_ / "outb.002/00030004.pnt"));
  EXPECT_EQ(MakePlaceDirs(OutboundDir(), place_), kDosOk);  // again: nothing to make
  OutboundPlace elsewhere =
      PlaceOf(Joined("C:\\NOWHERE\\OUTB"), Address("1:1/1"), Address("1:1/2"));
  EXPECT_EQ(MakePlaceDirs(Joined("C:\\NOWHERE\\OUTB"), elsewhere), kDosPathNotFound);
}

// The flag is created exclusively: taken while free, waited for while another holds it, and
// gone after the release. (A flag that stays is refused after the bounded wait: binkp_queue_test.)
TEST_F(Outbound, BusyFlagIsWaitedForTakenAndRemoved) {
  ts::SavedVariables saved({"PARLOWEN_BSY_WAIT"});
  ts::UnsetEnv("PARLOWEN_BSY_WAIT");  // the 10 seconds
  ts::InDirectory here(dir_.Path());
  ASSERT_EQ(MakePlaceDirs(OutboundDir(), place_), kDosOk);
  const std::string flag = dir_ / "outb.002/00030004.pnt/00000005.bsy";
  ts::WriteFile(flag, "held by a session");
  std::thread session([&flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::remove(flag.c_str());
  });
  int taken = TakeBusyFlag(place_);
  session.join();
  ASSERT_EQ(taken, kDosOk);
  EXPECT_EQ(ts::ReadFile(flag), std::to_string(DosProcessId()) + " recvzip.exe\n");
  ASSERT_EQ(ReleaseBusyFlag(place_), kDosOk);
  EXPECT_FALSE(ts::Exists(flag));
  // With no wait set, a flag another holds is refused at the first try.
  ts::WriteFile(flag, "held by a session");
  ts::SetEnv("PARLOWEN_BSY_WAIT", "0");
  EXPECT_EQ(TakeBusyFlag(place_), kDosFileExists);
  EXPECT_EQ(ts::ReadFile(flag), "held by a session");
}

// A flag of a recvzip.exe whose process has ended (one stopped outright) is taken over at once,
// even with no wait set; a flag of a running one, binkd's or anyone else's is waited for.
TEST_F(Outbound, AFlagLeftByAStoppedRecvzipIsTakenOver) {
  ts::SavedVariables saved({"PARLOWEN_BSY_WAIT"});
  ts::SetEnv("PARLOWEN_BSY_WAIT", "0");
  ts::InDirectory here(dir_.Path());
  ASSERT_EQ(MakePlaceDirs(OutboundDir(), place_), kDosOk);
  const std::string flag = dir_ / "outb.002/00030004.pnt/00000005.bsy";
  const std::string own = std::to_string(DosProcessId()) + " recvzip.exe\n";
  // A process number above any host's range (Linux's largest is 2^22, Windows' are multiples of
  // 4 far below this): no process of it runs.
  const std::string ended = "2147483644";
  const std::string running = std::to_string(DosProcessId());
  const std::pair<std::string, bool> cases[] = {
      {ended + " recvzip.exe\n", true},
      {ended + " recvzip.exe\r\n", true},
      {ended + " recvzip.exe", true},
      {running + " recvzip.exe\n", false},
      {ended + "\n", false},
      {" " + ended + "\n", false},
      {ended + " recvzip.exe and more", false},
      {"", false},
  };
  for (const auto& [text, takenOver] : cases) {
    SCOPED_TRACE(text);
    ts::WriteFile(flag, text);
    if (takenOver) {
      ASSERT_EQ(TakeBusyFlag(place_), kDosOk);
      EXPECT_EQ(ts::ReadFile(flag), own);
      ASSERT_EQ(ReleaseBusyFlag(place_), kDosOk);
    } else {
      EXPECT_EQ(TakeBusyFlag(place_), kDosFileExists);
      EXPECT_EQ(ts::ReadFile(flag), text);
    }
    // Nothing is left beside the flag: the flag moved aside to be judged is gone or back.
    std::remove(flag.c_str());
    EXPECT_EQ(ts::ListDir(dir_ / "outb.002/00030004.pnt"), std::vector<std::string>{});
  }
}

// PARLOWEN_BSY_WAIT sets the wait, bounded; anything else gives the 10 seconds.
TEST(BusyWait, IsSetByPARLOWEN_BSY_WAITWithinItsBounds) {
  ts::SavedVariables saved({"PARLOWEN_BSY_WAIT"});
  const std::pair<const char*, int> cases[] = {
      {nullptr, 10},  {"", 10},     {"0", 0},   {"3", 3},
      {"3600", 3600}, {"3601", 10}, {"2s", 10}, {"-1", 10},
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text ? text : "unset");
    if (text) {
      ts::SetEnv("PARLOWEN_BSY_WAIT", text);
    } else {
      ts::UnsetEnv("PARLOWEN_BSY_WAIT");
    }
    EXPECT_EQ(BusyWaitSeconds(), seconds);
  }
}

TEST_F(Outbound, FlowFileGainsWholeLines) {
  ts::InDirectory here(dir_.Path());
  ASSERT_EQ(MakePlaceDirs(OutboundDir(), place_), kDosOk);
  const std::string flo = dir_ / "outb.002/00030004.pnt/00000005.flo";
  ASSERT_EQ(AddToFlowFile(place_, "/spool/7/REPORT.HDR"), kDosOk);
  EXPECT_EQ(ts::ReadFile(flo), "^/spool/7/REPORT.HDR\r\n");
  // Another program's list whose last line has no line end: the line is closed first.
  ts::WriteFile(flo, "#/mail/bundle.mo0\n~/sent/old.zip");
  ASSERT_EQ(AddToFlowFile(place_, "/spool/7/REPORT.000"), kDosOk);
  EXPECT_EQ(ts::ReadFile(flo), "#/mail/bundle.mo0\n~/sent/old.zip\r\n^/spool/7/REPORT.000\r\n");
  EXPECT_TRUE(FlowFileNames(place_, "/spool/7/REPORT.000"));
  EXPECT_TRUE(FlowFileNames(place_, "/sent/old.zip"));
  EXPECT_TRUE(FlowFileNames(place_, "/mail/bundle.mo0"));
  EXPECT_FALSE(FlowFileNames(place_, "/spool/7/REPORT"));
  EXPECT_FALSE(FlowFileNames(place_, "/spool/7/REPORT.HDR"));
  EXPECT_EQ(ts::ListDir(dir_ / "outb.002/00030004.pnt"), std::vector<std::string>{"00000005.flo"});
}

// A failed write leaves the list as it was: it is written whole beside it, then renamed.
TEST_F(Outbound, AFailedWriteLeavesTheListAsItWas) {
  ts::InDirectory here(dir_.Path());
  ASSERT_EQ(MakePlaceDirs(OutboundDir(), place_), kDosOk);
  const std::string pointDir = dir_ / "outb.002/00030004.pnt";
  ts::WriteFile(pointDir + "/00000005.flo", "^/spool/first\r\n");
  ts::MakeDirs(pointDir + "/00000005.$$$");  // the temporary name cannot be created
  EXPECT_NE(AddToFlowFile(place_, "/spool/second"), kDosOk);
  EXPECT_EQ(ts::ReadFile(pointDir + "/00000005.flo"), "^/spool/first\r\n");
}

}  // namespace
