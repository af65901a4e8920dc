// The two files of a binkp node that parlowen-check reads beside the relay configuration: the
// hook's settings and binkd's configuration, each taken apart into what the check compares.
#pragma once

#include <map>
#include <string>
#include <vector>

// The hook's settings: KEY=VALUE lines. Blank lines and lines whose first character is '#' are
// passed over; a value in one pair of single or double quotes is taken without them. Any other
// line is a bad line.
struct HookSettings {
  std::map<std::string, std::string> Values;
  std::map<std::string, int> LineOf;  // the line number of each key's (last) line
  std::vector<std::pair<int, std::string>> BadLines;
};
HookSettings ParseHookSettings(const std::string& text);

// binkd's configuration, as far as the hook's part in it goes: the inbound lines and the exec
// lines that run parlowen-binkd-hook. Words are separated by blanks; '#' starts a comment; a
// word in double quotes is one word.
struct BinkdExec {
  int Line = 0;
  std::string Hook;      // the hook's path, the first word of the command
  std::string Settings;  // the word after it ("" when none)
};
struct BinkdConfig {
  std::string Inbound;  // the last inbound line's directory ("" when none)
  int InboundLine = 0;
  std::string NonsecureInbound;  // inbound-nonsecure, alike
  int NonsecureLine = 0;
  std::vector<BinkdExec> HookRuns;  // exec lines whose command runs parlowen-binkd-hook
};
BinkdConfig ParseBinkdConfig(const std::string& text);

// The words of a line: blanks and tabs between them, a "quoted word" kept whole, a '#' outside
// quotes ending the line.
std::vector<std::string> ConfigWords(const std::string& line);
