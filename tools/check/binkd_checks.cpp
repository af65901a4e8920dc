/*
 * Compares what binkd is set to do with what its hook expects, in two stages. ReadNodeFiles loads
 * both files into a NodeFiles and reports nothing; a path whose Have flag is still false is how a
 * failed read is passed on. CheckBinkdAndHook then turns that record into Problem and Ok lines, so
 * it needs a Node whose NSV fields are already settled. Between the two stages HookNodeDir can
 * serve other checks from the same record.
 */
#include "check/binkd_checks.h"

#include <filesystem>
#include <system_error>

#include "check/hook_checks.h"
#include "check/host_paths.h"
#include "check/report.h"

namespace fs = std::filesystem;

namespace {

// hook is null when no settings were read; the comparison with INBOUND is then left out, while the
// NSV, inbound-nonsecure and exec checks still run.
void CheckBinkdAgainstHook(const std::string& binkdPath, const BinkdConfig& binkd,
                           const std::string& hookPath, const HookSettings* hook,
                           const Node& node) {
  std::error_code error;
  if (binkd.Inbound.empty()) {
    Problem(binkdPath, "no inbound line", "add \"inbound DIR\", the hook's INBOUND");
  } else if (node.NsvThere && SameHostPlace(binkd.Inbound, node.NsvHost)) {
    Problem(binkdPath + ", line " + std::to_string(binkd.InboundLine),
            "the inbound " + binkd.Inbound + " is the NSV directory",
            "give binkd an inbound of its own; the hook moves arrivals into NSV");
  } else if (hook != nullptr) {
    // A missing or empty INBOUND gives neither a problem nor an ok line here, as there is nothing
    // to compare.
    const auto it = hook->Values.find("INBOUND");
    if (it != hook->Values.end() && !it->second.empty() &&
        !SameHostPlace(binkd.Inbound, it->second)) {
      Problem(binkdPath + ", line " + std::to_string(binkd.InboundLine),
              "binkd's inbound " + binkd.Inbound + " is not the hook's INBOUND " + it->second +
                  ": what binkd receives is never moved into NSV",
              "make them the same directory");
    } else if (it != hook->Values.end() && !it->second.empty()) {
      Ok(binkdPath + ", line " + std::to_string(binkd.InboundLine),
         "inbound " + binkd.Inbound + ", the hook's INBOUND");
    }
  }
  if (!binkd.NonsecureInbound.empty() && !binkd.Inbound.empty() &&
      !SameHostPlace(binkd.NonsecureInbound, binkd.Inbound)) {
    Problem(binkdPath + ", line " + std::to_string(binkd.NonsecureLine),
            "inbound-nonsecure " + binkd.NonsecureInbound + " is not the inbound " + binkd.Inbound +
                ": the hook moves in only what arrives in one",
            "give both lines the same directory");
  }
  if (binkd.HookRuns.empty()) {
    Problem(binkdPath, "no exec line runs parlowen-binkd-hook: nothing is moved in after a session",
            "add exec \"/usr/bin/parlowen-binkd-hook SETTINGS\" *");
    return;
  }
  for (const BinkdExec& run : binkd.HookRuns) {
    const std::string where = binkdPath + ", line " + std::to_string(run.Line);
    // The error_code overload does not throw: a path that cannot be examined counts as no regular
    // file and is reported. The settings are checked even then, so one exec line can give two
    // findings.
    if (!fs::is_regular_file(run.Hook, error) || !Executable(run.Hook)) {
      Problem(where, "the hook " + run.Hook + " is not there or not executable",
              "give the hook's full path (installed beside parlowen)");
    }
    if (run.Settings.empty()) {
      Problem(where, "the exec line gives the hook no settings file",
              "add the node's settings file after the hook's path");
    } else if (!hookPath.empty() && !SameHostPlace(run.Settings, hookPath)) {
      Problem(where, "the exec line runs the hook with " + run.Settings + ", not with " + hookPath,
              "give the exec line the settings file of this node");
    } else {
      Ok(where, "exec runs " + run.Hook + " " + run.Settings);
    }
  }
}

}  // namespace

NodeFiles ReadNodeFiles(const std::string& binkdPath, const std::string& hookPath) {
  NodeFiles files;
  files.BinkdPath = binkdPath;
  files.HookPath = hookPath;
  std::string text;
  if (!files.BinkdPath.empty() && ReadHostFile(files.BinkdPath, text)) {
    files.Binkd = ParseBinkdConfig(text);
    files.HaveBinkd = true;
    // Without a hook path, the first exec line's settings word stands in. If the exec lines name
    // A.conf and then B.conf, HookPath becomes A.conf, and the second line is later reported
    // unless both names lead to the same place.
    if (files.HookPath.empty() && !files.Binkd.HookRuns.empty()) {
      files.HookPath = files.Binkd.HookRuns[0].Settings;
    }
  }
  if (!files.HookPath.empty() && ReadHostFile(files.HookPath, text)) {
    files.Hook = ParseHookSettings(text);
    files.HaveHook = true;
  }
  return files;
}

std::string HookNodeDir(const NodeFiles& files) {
  if (!files.HaveHook) return "";
  const auto dir = files.Hook.Values.find("NODE_DIR");
  return dir == files.Hook.Values.end() ? "" : dir->second;
}

void CheckBinkdAndHook(const NodeFiles& files, const Node& node) {
  // An empty path means there was nothing to read and is passed over; a path that is set but was
  // not read is a problem.
  if (!files.BinkdPath.empty() && !files.HaveBinkd) {
    Problem(files.BinkdPath, "cannot be read", "give the path of binkd's configuration");
  }
  if (!files.HookPath.empty() && !files.HaveHook) {
    Problem("hook settings " + files.HookPath, "cannot be read",
            "give the path of the hook's settings file");
  }
  if (files.HaveHook) CheckHook(files.HookPath, files.Hook, node);
  if (files.HaveBinkd) {
    CheckBinkdAgainstHook(files.BinkdPath, files.Binkd, files.HookPath,
                          files.HaveHook ? &files.Hook : nullptr, node);
  }
}
