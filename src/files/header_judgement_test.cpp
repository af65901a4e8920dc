// The names of set-aside parts: what the receive run makes and what parlowen-status finds.
#include <gtest/gtest.h>

#include <string>

#include "files/header_judgement.h"

namespace {

// Both directions are held to one spelling. Copy 1 carries no number after BAD or WAIT, later
// copies do, and the part is padded to two digits behind a fixed 0, so part 3 becomes .003.
TEST(SetAsideNames, AreMadeAndKnownAgain) {
  EXPECT_EQ(std::string(SetAsideName("REPORT", 3, 1).CStr()), "REPORT.003.BAD");
  EXPECT_EQ(std::string(SetAsideName("A", 99, 2).CStr()), "A.099.BAD2");
  EXPECT_EQ(std::string(SetAsideName("A", 0, 99).CStr()), "A.000.BAD99");
  EXPECT_EQ(std::string(SetAsideName("A", 4, 1, AsideKind::kWaiting).CStr()), "A.004.WAIT");
  EXPECT_EQ(std::string(SetAsideName("A", 4, 3, AsideKind::kWaiting).CStr()), "A.004.WAIT3");
  struct Case {
    const char* name;
    bool known;
    const char* base;
    int part;
    AsideKind kind = AsideKind::kFailed;
  };
  // Known names may come in either letter case, but the base is expected back in capitals. The
  // refused ones stand just past a limit: copy 100, a part whose first digit is not 0, a base of
  // nine characters, an empty base.
  const Case cases[] = {
      {"REPORT.003.BAD", true, "REPORT", 3},
      {"report.012.bad7", true, "REPORT", 12},
      {"A.099.BAD99", true, "A", 99},
      {"R.002.WAIT", true, "R", 2, AsideKind::kWaiting},
      {"r.002.wait12", true, "R", 2, AsideKind::kWaiting},
      {"R.002.WAI", false, "", 0},
      {"R.002.WAITX", false, "", 0},
      {"REPORT.003", false, "", 0},
      {"REPORT.003.BA", false, "", 0},
      {"REPORT.0A3.BAD", false, "", 0},
      {"REPORT.103.BAD", false, "", 0},
      {"REPORT.003.BAD100", false, "", 0},
      {"REPORT.003.BADX", false, "", 0},
      {"TOOLONGNA.003.BAD", false, "", 0},
      {".003.BAD", false, "", 0},
      {"REPORT.003.XBAD", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text<8> base;
    // No case expects -1, so a part left unset would show.
    int part = -1;
    AsideKind kind = AsideKind::kFailed;
    EXPECT_EQ(IsSetAsideName(c.name, base, part, kind), c.known);
    // After a refusal the outputs are not looked at; the test promises nothing about them.
    if (c.known) {
      EXPECT_EQ(std::string(base.CStr()), c.base);
      EXPECT_EQ(part, c.part);
      EXPECT_EQ(kind, c.kind);
    }
  }
}

}  // namespace
