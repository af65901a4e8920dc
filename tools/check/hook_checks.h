// The hook's settings at a binkp node (--hook SETTINGS, or the settings file of binkd's exec
// line): first every line the hook itself refuses, in its words (hook_settings.h); then what
// the hook takes but a run would not get on with: the required keys, the programs the runs
// need, NODE_DIR the directory this check runs in, INBOUND not the NSV directory, and the
// environment of the hook's runs the one this check runs with.
#pragma once

#include <string>

#include "check/hook_settings.h"
#include "check/relay_checks.h"

void CheckHook(const std::string& path, const HookSettings& hook, const Node& node);
