// The environment rule: names in capitals against the entries byte for byte, the first match,
// the 31 characters of a name and the 255 of a value.
#include <gtest/gtest.h>

#include <string>

#include "core/environment.h"

extern char** environ;

namespace {

std::string Str(const Text<255>& text) {
  return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

class EnvironmentRule : public ::testing::Test {
 protected:
  void Use(char** entries) { environ = entries; }
  void TearDown() override { environ = saved_; }
  char** saved_ = environ;
};

TEST_F(EnvironmentRule, FindsTheFirstEntryOfTheNameInCapitals) {
  std::string longName(40, 'N');
  std::string longEntry = longName.substr(0, 31) + "=cut name";
  std::string longValue = "LONGVALUE=" + std::string(300, 'v');
  char* entries[] = {
      const_cast<char*>("recvzip=lower case entries are not found"),
      const_cast<char*>("RECVZIP=C:\\NET\\RECVZIP.CFG"),
      const_cast<char*>("RECVZIP=second"),
      const_cast<char*>("WWIV_NET=3"),
      const_cast<char*>("EMPTY="),
      const_cast<char*>("COMSPECX=not COMSPEC"),
      const_cast<char*>(longEntry.c_str()),
      const_cast<char*>(longValue.c_str()),
      nullptr,
  };
  Use(entries);
  struct Case {
    std::string name;
    std::string value;
  } cases[] = {
      {"Recvzip", "C:\\NET\\RECVZIP.CFG"},
      {"wwiv_net", "3"},
      {"EMPTY", ""},
      {"COMSPEC", ""},  // the "=" is part of the comparison
      {"WWIV", ""},
      {longName, "cut name"},  // only 31 characters of the name count
      {"LongValue", std::string(255, 'v')},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(EnvironmentValue(c.name.c_str())), c.value) << c.name;
}

}  // namespace
