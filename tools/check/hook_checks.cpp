#include "check/hook_checks.h"

#include <filesystem>
#include <system_error>

#include "check/host_paths.h"
#include "check/report.h"
#include "core/environment.h"
#include "core/path_rule.h"

namespace fs = std::filesystem;

namespace {

// Two values of a setting alike for a run: RECVZIP as the DOS path a run in this directory
// makes of it (DOS names have no letter case), the others as they stand.
bool SameSetting(const std::string& key, const std::string& a, const std::string& b) {
  if (key != "RECVZIP" || a.empty() || b.empty()) return a == b;
  return ExpandPath(Joined(a.c_str())) == ExpandPath(Joined(b.c_str()));
}

// The value of a key, nullptr when it has none.
const std::string* ValueOf(const HookSettings& hook, const char* key) {
  const auto it = hook.Values.find(key);
  return it == hook.Values.end() || it->second.empty() ? nullptr : &it->second;
}

void CheckPrograms(const std::string& subject, const std::string& bin) {
  std::error_code error;
  if (!fs::is_directory(bin, error)) return;  // refused by the hook's rule
  // The hook's rule asks for parlowen and recvzip.exe; a staged step runs the other two.
  for (const char* program : {"doscmd", "split.exe"}) {
    if (!fs::is_regular_file(bin + "/" + program, error)) {
      Problem(subject + ": PARLOWEN_BIN", bin + " holds no " + program,
              "give the directory parlowen and its programs are installed in");
    }
  }
}

void CheckNodeDir(const std::string& subject, const std::string& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return;  // refused by the hook's rule
  if (!SameHostPlace(dir, fs::current_path(error).string())) {
    Problem(subject + ": NODE_DIR",
            "the hook runs -r in " + dir + ", but this check runs in " +
                fs::current_path(error).string(),
            "run parlowen-check in " + dir);
  } else {
    Ok(subject + ": NODE_DIR", dir + ", the current directory");
  }
}

void CheckInbound(const std::string& subject, const std::string& inbound, const Node& node) {
  std::error_code error;
  if (!fs::is_directory(inbound, error)) return;  // refused by the hook's rule
  if (node.NsvThere && SameHostPlace(inbound, node.NsvHost)) {
    Problem(subject + ": INBOUND", inbound + " is the NSV directory",
            "give binkd an inbound of its own, never the NSV directory");
  } else {
    Ok(subject + ": INBOUND", inbound);
  }
}

// The hook's runs have the settings' environment: the checks of this run are of this one.
void CheckSameEnvironment(const std::string& subject, const HookSettings& hook) {
  struct Same {
    const char* Key;
    const char* Absent;
  };
  for (const Same& same :
       {Same{"RECVZIP", ""}, Same{"WWIV_NET", "0"}, Same{"PARLOWEN_DRIVES", ""}}) {
    const auto it = hook.Values.find(same.Key);
    std::string theirs = it == hook.Values.end() ? "" : it->second;
    std::string ours = EnvironmentValue(same.Key).CStr();
    if (theirs.empty()) theirs = same.Absent;
    if (ours.empty()) ours = same.Absent;
    if (!SameSetting(same.Key, theirs, ours)) {
      Problem(subject + ": " + same.Key,
              "the hook's runs use " + Quoted(theirs) + ", this environment " + Quoted(ours) +
                  ": the checks above are not of the hook's runs",
              std::string("run parlowen-check with ") + same.Key + "=" + theirs +
                  ", or correct the settings");
    }
  }
}

}  // namespace

void CheckHook(const std::string& path, const HookSettings& hook, const Node& node) {
  const std::string subject = "hook settings " + path;
  for (const HookRefusal& refusal : HookRefusals(hook)) {
    Problem(subject + ", line " + std::to_string(refusal.Line), refusal.What, refusal.Fix);
  }
  for (const HookSetting* missing : MissingHookSettings(hook)) {
    Problem(subject, "no " + missing->Key + ": the hook stops before it runs -r",
            "add " + missing->Key + "=" + missing->What);
  }
  if (const std::string* bin = ValueOf(hook, "PARLOWEN_BIN")) CheckPrograms(subject, *bin);
  if (const std::string* dir = ValueOf(hook, "NODE_DIR")) CheckNodeDir(subject, *dir);
  if (const std::string* inbound = ValueOf(hook, "INBOUND")) CheckInbound(subject, *inbound, node);
  CheckSameEnvironment(subject, hook);
}
