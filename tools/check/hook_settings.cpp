/*
 * Turns the text of a hook settings file into values and refusals, then judges the values against
 * the host. The key list is split once, on first use, into a static table that every later step
 * goes through. ParseHookSettings looks at the text only; its result goes to HookRefusals, which
 * adds the faults of values to those of lines, and to MissingHookSettings. Both treat an empty
 * value as no value.
 */
#include "check/hook_settings.h"

#include <filesystem>
#include <system_error>

#include "check/host_paths.h"
#include "platform/dos_host_files.h"

namespace fs = std::filesystem;

namespace {

// The list's lines, KEY|NEED|RULE|WHAT|HELP, as the build takes them from the hook script.
constexpr const char* kListLines[] = {
#include "check/hook_settings_list.inc"
};

// Empty fields are kept because the caller counts them: "A||text" gives "A", "" and "text".
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Only spaces and tabs go. Without the early return a line of blanks would make substr throw,
// first being npos.
std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// No blank may stand in a key, so "export LOG" or "LOG " before the '=' makes the whole line a bad
// one.
bool IsKey(const std::string& key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

// Letter case counts. The pointer is into the static list, so it stays valid; nullptr means an
// unknown key.
const HookSetting* FindSetting(const std::string& key) {
  for (const HookSetting& setting : HookSettingList()) {
    if (setting.Key == key) return &setting;
  }
  return nullptr;
}

std::string KeysText() {
  std::string keys;
  for (const HookSetting& setting : HookSettingList()) {
    keys += (keys.empty() ? "" : " ") + setting.Key;
  }
  return keys;
}

bool IsQuote(char c) {
  return c == '\'' || c == '"';
}

// A log the hook can open for appending: a file this user may write, or a new one in a directory
// this user may write.
bool LogWritable(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    return !fs::is_directory(status) &&
           (status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                    fs::perms::others_write)) != fs::perms::none;
  }
  // A bare name such as "hook.log" has an empty parent path, so the current directory is asked
  // instead.
  const fs::path parent = fs::path(path).parent_path();
  return DosHostDirWritable(parent.empty() ? "." : parent.string().c_str());
}

// The length test keeps a long run of digits away from std::stol, which would throw. With most
// "3600", "0300" passes as 300, "3601" fails the comparison, and "00300" is refused for its five
// characters.
bool IsSeconds(const std::string& value, const std::string& most) {
  if (value.empty() || value.size() > most.size()) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  return std::stol(value) <= std::stol(most);
}

// What is wrong with a value by the rule of its key, "" when nothing; the fix in fix.
std::string ValueFault(const HookSetting& setting, const std::string& value, std::string& fix) {
  // A rule that matches no branch, such as text, finds no fault. With the error code, a path that
  // cannot be looked at counts as no directory instead of throwing.
  std::error_code error;
  const std::string& rule = setting.Rule;
  if (rule == "directory" && !fs::is_directory(value, error)) {
    fix = "make the directory, or give " + setting.What + " that exists";
    return setting.What + " " + value + " does not exist";
  }
  if (rule == "programs" &&
      !(Executable(value + "/parlowen") && Executable(value + "/recvzip.exe"))) {
    fix = "give the directory parlowen and its programs are installed in";
    return value + " does not hold the programs parlowen and recvzip.exe";
  }
  if (rule == "log" && !LogWritable(value)) {
    fix = "give a log file that the user of binkd may write";
    return "cannot write the log " + value;
  }
  const std::string seconds = "seconds:";
  if (rule.rfind(seconds, 0) == 0 && !IsSeconds(value, rule.substr(seconds.size()))) {
    const std::string most = rule.substr(seconds.size());
    fix = "give a whole number of seconds from 0 to " + most;
    return setting.Key + "=" + value + " is not a number of seconds from 0 to " + most;
  }
  return "";
}

}  // namespace

const std::vector<HookSetting>& HookSettingList() {
  static const std::vector<HookSetting> list = [] {
    std::vector<HookSetting> settings;
    for (const char* line : kListLines) {
      const std::vector<std::string> fields = Fields(line);
      // Exactly five fields are needed: a '|' inside the help text would drop the key, and
      // settings lines using it would then be refused as unknown.
      if (fields.size() != 5) continue;
      settings.push_back({fields[0], fields[1] == "required", fields[2], fields[3], fields[4]});
    }
    return settings;
  }();
  return list;
}

HookSettings ParseHookSettings(const std::string& text) {
  HookSettings settings;
  int number = 0;
  for (const std::string& written : TextLines(text)) {
    ++number;
    const std::string line = Trimmed(written);
    if (line.empty() || line[0] == '#') continue;
    // The first '=' ends the key, so PARLOWEN_DRIVES=C=/;D=/home keeps "C=/;D=/home" as its value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos || !IsKey(line.substr(0, equals))) {
      settings.BadLines.emplace_back(number, line);
      settings.LineFaults.push_back({number, "not a KEY=VALUE line: " + line,
                                     "write it as KEY=VALUE (see parlowen-binkd-hook(1))"});
      continue;
    }
    const std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (FindSetting(key) == nullptr) {
      settings.LineFaults.push_back(
          {number, "unknown setting " + key + " (the keys: " + KeysText() + ")",
           "spell the key as parlowen-binkd-hook(1) lists it, or remove the line"});
      continue;
    }
    // The size test stops a lone quote from serving as both ends; it falls to the next branch and
    // is refused, while "" becomes an empty value.
    if (value.size() >= 2 && IsQuote(value[0]) && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    } else if (!value.empty() && IsQuote(value[0])) {
      settings.LineFaults.push_back({number,
                                     "the quote that opens the value of " + key + " is not closed",
                                     "close the quote, or write the value without quotes"});
      continue;
    }
    // Reached by accepted lines only, so a refused line leaves an earlier value of its key
    // standing. Both maps are set together; HookRefusals relies on that when it calls LineOf.at.
    settings.Values[key] = value;
    settings.LineOf[key] = number;
  }
  return settings;
}

std::vector<HookRefusal> HookRefusals(const HookSettings& settings) {
  std::vector<HookRefusal> refusals = settings.LineFaults;
  for (const HookSetting& setting : HookSettingList()) {
    const auto value = settings.Values.find(setting.Key);
    if (value == settings.Values.end() || value->second.empty()) continue;
    std::string fix;
    const std::string fault = ValueFault(setting, value->second, fix);
    if (!fault.empty()) refusals.push_back({settings.LineOf.at(setting.Key), fault, fix});
  }
  return refusals;
}

// The pointers are into the static list, not into the settings passed in, so they outlive those.
std::vector<const HookSetting*> MissingHookSettings(const HookSettings& settings) {
  std::vector<const HookSetting*> missing;
  for (const HookSetting& setting : HookSettingList()) {
    const auto value = settings.Values.find(setting.Key);
    if (setting.Required && (value == settings.Values.end() || value->second.empty())) {
      missing.push_back(&setting);
    }
  }
  return missing;
}
