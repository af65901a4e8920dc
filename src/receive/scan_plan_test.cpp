// The receive scan's plan, made in-process over a temporary NsvDir as a receive run walks it:
// what each header gets, how far the scan reaches, and that making the plan changes nothing.
#include "receive/scan_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/directory_search.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::WriteFile;

class ScanPlanTest : public ::testing::Test {
 protected:
  ScanPlanTest() {
    testsupport::MakeDirs(dir_ / "NSV");
    // Relative to the test's current directory, so that it names the same place on every host.
    RunState.NsvDir = "NSV\\";
    RunState.TodayMonth = 6;
    RunState.TodayDay = 16;
  }

  // A staged header of FILE.ZIP last moved on 15 June, and this node's record of it beside the
  // file unless `recorded` is false.
  void PutStaged(const std::string& base, int nextPart, bool recorded = true) const {
    const std::string file = base + ".ZIP";
    WriteFile(dir_ / ("NSV/" + base + ".HDR"),
              CrLf({"30k Part Transfer", file, "70000", std::to_string(nextPart), "7", "6", "15"}));
    if (!recorded) return;
    WriteFile(dir_ / (base + ".STG"),
              CrLf({"30k Part Transfer Record", file, "70000", "7", "NSV\\"}));
  }

  // The plans of every header, in the order in which the scan's search meets them.
  std::vector<HeaderPlan> PlanEveryHeader(ScanReach& reach) {
    std::vector<HeaderPlan> plans;
    SearchFirst(RunState.NsvDir + "*" + kHeaderExtension, kAttrArchive);
    while (RunState.DosStatus == 0) {
      plans.emplace_back();
      PlanHeader(FoundBaseName(), reach, plans.back());
      SearchNext();
    }
    return plans;
  }

  testsupport::TempDir dir_;
  testsupport::InDirectory inDir_{dir_.Path()};
};

const HeaderPlan* PlanOf(const std::vector<HeaderPlan>& plans, const char* header) {
  for (const HeaderPlan& plan : plans) {
    if (plan.Header == header) return &plan;
  }
  return nullptr;
}

// One run takes the step of the first staged header of this node's; one from elsewhere does not
// count; the next of this node's ends the scan, and every header after it is not reached, though
// its plan still says what a run that reached it would do.
TEST_F(ScanPlanTest, TheRunsStagedStepEndsTheScanAtTheNextOfThisNodes) {
  PutStaged("A", 1);
  PutStaged("B", 0, false);
  PutStaged("C", 0);
  WriteFile(dir_ / "NSV/D.HDR", CrLf({"D.TXT", "5"}));
  PutStaged("E", 0);
  const auto before = testsupport::Snapshot(dir_.Path());

  ScanReach reach;
  const std::vector<HeaderPlan> plans = PlanEveryHeader(reach);
  ASSERT_EQ(plans.size(), 5u);
  EXPECT_EQ(testsupport::Snapshot(dir_.Path()), before) << "making the plan changed a file";

  struct Expected {
    const char* header;
    ScanAction action;
    bool reached;
  };
  const Expected expected[] = {
      {"A", ScanAction::kStagedStep, true},   {"B", ScanAction::kLeftAlone, true},
      {"C", ScanAction::kStagedWaits, true},  {"D", ScanAction::kJoinWaits, false},
      {"E", ScanAction::kStagedWaits, false},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.header);
    const HeaderPlan* plan = PlanOf(plans, e.header);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->Action, e.action);
    EXPECT_EQ(plan->Reached, e.reached);
  }
  EXPECT_TRUE(reach.Ended);
  EXPECT_EQ(reach.EndHeader, "C");
  EXPECT_EQ(reach.StagedFile, "A.ZIP");

  const HeaderPlan& a = *PlanOf(plans, "A");
  EXPECT_TRUE(a.Due);
  EXPECT_TRUE(a.PartsLeft);
  EXPECT_EQ(a.PartCount, 3);
  EXPECT_EQ(a.NextPartFile, ExpandPath(Joined("A.001")));
  EXPECT_EQ(PlanOf(plans, "B")->Why,
            "no record B.STG in the current directory " +
                SplitPath(ExpandPath(Joined("B.STG"))).Dir +
                "; run -r in the directory the file was staged from, or it is not this node's");
  const HeaderPlan& d = *PlanOf(plans, "D");
  EXPECT_EQ(d.File, "D.TXT");
  EXPECT_EQ(d.Join, JoinState::kPartsMissing);
  EXPECT_EQ(d.Parts.Present, 0);
}

// A directory under the joined file's name takes the name as a file would: the parts wait.
TEST_F(ScanPlanTest, ADirectoryUnderTheJoinedNameIsInTheWay) {
  WriteFile(dir_ / "NSV/R.HDR", CrLf({"R.TXT", "5"}));
  WriteFile(dir_ / "NSV/R.000", "12345");
  ScanReach reach;
  EXPECT_EQ(PlanEveryHeader(reach).at(0).Action, ScanAction::kJoin);
  testsupport::MakeDirs(dir_ / "NSV/R.TXT");
  reach = ScanReach();
  const HeaderPlan plan = PlanEveryHeader(reach).at(0);
  EXPECT_EQ(plan.Action, ScanAction::kNameInTheWay);
  EXPECT_EQ(plan.Join, JoinState::kJoinable);
}

}  // namespace
