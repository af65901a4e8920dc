// The settings of parlowen-binkd-hook and the hook's own judgement of them, line by line. The
// keys and the rule of each are the one list in the hook script (built into this program), so
// that parlowen-check refuses every line the hook refuses, in the hook's words.
//
// A settings file holds KEY=VALUE lines. Blanks around a line do not count; blank lines and
// lines whose first character is '#' are passed over; a value in one pair of single or double
// quotes is taken without them. A key given twice takes its last value.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// One key of the list: whether a run needs it, the rule its value meets (text, directory,
// programs, log, seconds:N), the words that name its value, and its line in the hook's help.
struct HookSetting {
  std::string Key;
  bool Required = false;
  std::string Rule;
  std::string What;
  std::string Help;
};
// The keys in the order of the list.
const std::vector<HookSetting>& HookSettingList();

// A line the hook refuses: its number, what the hook says of it, and what to do.
struct HookRefusal {
  int Line = 0;
  std::string What;
  std::string Fix;
};

struct HookSettings {
  std::map<std::string, std::string> Values;
  std::map<std::string, int> LineOf;                  // the line number of each key's (last) line
  std::vector<std::pair<int, std::string>> BadLines;  // the lines that are not KEY=VALUE
  std::vector<HookRefusal> LineFaults;                // bad lines, unknown keys, quotes not closed
};
HookSettings ParseHookSettings(const std::string& text);

// Every line the hook refuses: the faults of the lines, then each value against the rule of its
// key, in the order of the list. Looks at the host (directories, programs, the log) and changes
// nothing.
std::vector<HookRefusal> HookRefusals(const HookSettings& settings);
// The required keys that have no value.
std::vector<const HookSetting*> MissingHookSettings(const HookSettings& settings);
