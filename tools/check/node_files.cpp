/*
 * Parses the hook's settings and binkd's configuration from text already in memory. Both parsers
 * cut the text with Lines and count from 1, so a finding can name its line. ParseHookSettings
 * sorts lines into values and bad lines, while ParseBinkdConfig splits with ConfigWords and passes
 * over what it does not know. In both, a later line for the same setting replaces the earlier one.
 */
#include "check/node_files.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsKey(const std::string& key) {
  // A leading digit or an empty name is refused. "export LOG" fails below on its blank.
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

std::string Unquoted(const std::string& value) {
  // The length test keeps a lone quote from serving as both its own opening and closing mark.
  if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool IsBlank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

HookSettings ParseHookSettings(const std::string& text) {
  HookSettings settings;
  int number = 0;
  for (const std::string& line : Lines(text)) {
    // Counted before any line is skipped, so the numbers match the file as an editor shows it.
    ++number;
    // IsBlank is true for an empty line, so line[0] is read only when there is a character.
    if (IsBlank(line) || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || !IsKey(line.substr(0, equals))) {
      settings.BadLines.emplace_back(number, line);
      continue;
    }
    const std::string key = line.substr(0, equals);
    // The cut is at the first '=', so in "PARLOWEN_DRIVES=C=/;D=/x" the value keeps its own equals
    // signs: "C=/;D=/x".
    settings.Values[key] = Unquoted(line.substr(equals + 1));
    settings.LineOf[key] = number;
  }
  return settings;
}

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
      // An unclosed quote takes the rest of the line. Then i becomes size + 1, which ends the
      // loop.
      const size_t end = close == std::string::npos ? line.size() : close;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // A '#' or quote inside a bare word is part of it: "a#b" stays one word, and only a '#' at
      // the start of a word begins a comment.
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
  for (const std::string& line : Lines(text)) {
    ++number;
    const std::vector<std::string> words = ConfigWords(line);
    if (words.size() < 2) continue;
    if (words[0] == "inbound") {
      config.Inbound = words[1];
      config.InboundLine = number;
    } else if (words[0] == "inbound-nonsecure") {
      config.NonsecureInbound = words[1];
      config.NonsecureLine = number;
    } else if (words[0] == "exec") {
      // The quoted command arrived as one word, so it is split again:
      // "/usr/bin/parlowen-binkd-hook /bbs/n7/hook.conf" gives the hook and its settings file.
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
