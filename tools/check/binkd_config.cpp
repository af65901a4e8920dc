/*
 * Splits binkd's configuration into words and keeps the lines that concern the hook.
 * ParseBinkdConfig uses ConfigWords twice on an exec line: first on the whole line, then on its
 * command word.
 */
#include "check/binkd_config.h"

#include "check/host_paths.h"

std::vector<std::string> ConfigWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      // Without a closing quote the word runs to the end of the line; i then passes line.size(),
      // which ends the loop.
      const size_t end = close == std::string::npos ? line.size() : close;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

BinkdConfig ParseBinkdConfig(const std::string& text) {
  BinkdConfig config;
  int number = 0;
  for (const std::string& line : TextLines(text)) {
    ++number;
    const std::vector<std::string> words = ConfigWords(line);
    // A keyword without a value is skipped, so a bare "inbound" leaves an earlier directory in
    // force; the line is still counted.
    if (words.size() < 2) continue;
    if (words[0] == "inbound") {
      config.Inbound = words[1];
      config.InboundLine = number;
    } else if (words[0] == "inbound-nonsecure") {
      config.NonsecureInbound = words[1];
      config.NonsecureLine = number;
    } else if (words[0] == "exec") {
      const std::vector<std::string> command = ConfigWords(words[1]);
      if (command.empty() || command[0].find("parlowen-binkd-hook") == std::string::npos) continue;
      BinkdExec run;
      run.Line = number;
      run.Hook = command[0];
      if (command.size() > 1) run.Settings = command[1];
      config.HookRuns.push_back(run);
    }
  }
  return config;
}
