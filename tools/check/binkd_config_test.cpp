// binkd's configuration as parlowen-check takes it apart.
#include "check/binkd_config.h"

#include <gtest/gtest.h>

namespace {

TEST(BinkdConfig, InboundAndTheExecLinesThatRunTheHook) {
  const BinkdConfig config = ParseBinkdConfig(
      "domain mynet /bbs/n7/OUTB 1\n"
      "inbound /bbs/n7/OLD\n"
      "inbound   /bbs/n7/IN   # the last one counts\n"
      "inbound-nonsecure\t/bbs/n7/IN\n"
      "# exec \"/usr/bin/parlowen-binkd-hook /bbs/n7/commented.conf\" *\n"
      "exec \"/usr/bin/tosser -x\" *.pkt\n"
      "exec \"/usr/bin/parlowen-binkd-hook /bbs/n7/hook.conf\" *\n"
      "exec \"/opt/parlowen-binkd-hook\" *\n");
  EXPECT_EQ(config.Inbound, "/bbs/n7/IN");
  EXPECT_EQ(config.InboundLine, 3);
  EXPECT_EQ(config.NonsecureInbound, "/bbs/n7/IN");
  EXPECT_EQ(config.NonsecureLine, 4);
  ASSERT_EQ(config.HookRuns.size(), 2u);
  EXPECT_EQ(config.HookRuns[0].Line, 7);
  EXPECT_EQ(config.HookRuns[0].Hook, "/usr/bin/parlowen-binkd-hook");
  EXPECT_EQ(config.HookRuns[0].Settings, "/bbs/n7/hook.conf");
  EXPECT_EQ(config.HookRuns[1].Hook, "/opt/parlowen-binkd-hook");
  // The quoted command holds one word, so Settings stays empty; the '*' after the quotes is not
  // taken for it.
  EXPECT_EQ(config.HookRuns[1].Settings, "");
}

}  // namespace
