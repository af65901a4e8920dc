// binkd's configuration as parlowen-check takes it apart (the hook's settings: hook_settings.h).
#pragma once

#include <string>
#include <vector>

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
