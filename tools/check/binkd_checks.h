// binkd's configuration at a binkp node (--binkd FILE) against the hook's settings: its inbound
// the hook's INBOUND and not the NSV directory, inbound-nonsecure the same, and an exec line
// that runs the hook with this node's settings. Reads both files and checks the hook's too.
#pragma once

#include <string>

#include "check/binkd_config.h"
#include "check/hook_settings.h"
#include "check/relay_checks.h"

// binkd's configuration and the hook's settings as the options give them; the settings file
// of binkd's exec line when no settings file is given.
struct NodeFiles {
  std::string BinkdPath;
  bool HaveBinkd = false;
  BinkdConfig Binkd;
  std::string HookPath;
  bool HaveHook = false;
  HookSettings Hook;
};
NodeFiles ReadNodeFiles(const std::string& binkdPath, const std::string& hookPath);
// The hook's NODE_DIR in the settings read ("" when none).
std::string HookNodeDir(const NodeFiles& files);
void CheckBinkdAndHook(const NodeFiles& files, const Node& node);
