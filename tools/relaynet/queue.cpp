// The network's queue: reading the items that recvzip.exe has written, listing them, and
// carrying them to their nodes. The item format is described in relaynet.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/dos.h"
#include "relaynet/relaynet.h"

namespace relaynet {

namespace {

constexpr size_t kEnvelopeMax = 1024;

// NNNNNNNN.EXT with eight digits: the sequence number; nothing for any other name.
std::optional<uint32_t> SequenceOfName(const std::string& name, const char* extension) {
  if (name.size() != 12 || name[8] != '.' || Capitals(name.substr(9)) != extension) {
    return std::nullopt;
  }
  uint32_t number = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return number;
}

// A plain 8.3 DOS name: 1 to 8 characters, optionally a dot and 1 to 3 more, none of them a
// character that DOS forbids in names or that leads out of the target directory.
bool IsPlainDosName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  for (char c : base + extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127 || std::strchr("*?<>|\"+,;=[]:\\/.", c) != nullptr) return false;
  }
  return true;
}

std::optional<uint64_t> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Reads the envelope of one item file into item; sets item.Problem when it is malformed.
void ReadEnvelope(QueueItem& item) {
  std::ifstream in(item.Path, std::ios::binary);
  std::string head(kEnvelopeMax, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    item.Problem = "no complete envelope";
    return;
  }
  item.DataOffset = end + 4;
  std::vector<std::string> lines;
  for (size_t start = 0; start <= end;) {
    size_t stop = head.find("\r\n", start);
    lines.push_back(head.substr(start, stop - start));
    start = stop + 2;
  }
  if (lines.empty() || lines[0] != kItemMark) {
    item.Problem = "does not begin with \"RELAYNET ITEM\"";
    return;
  }
  std::map<std::string, std::string> fields;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t blank = lines[i].find(' ');
    if (blank == std::string::npos) {
      item.Problem = "envelope line \"" + lines[i] + "\" has no value";
      return;
    }
    fields[lines[i].substr(0, blank)] = lines[i].substr(blank + 1);
  }
  auto to = ParseNodeNumber(fields["TO"]);
  auto from = ParseNodeNumber(fields["FROM"]);
  auto sequence = ParseCount(fields["SEQUENCE"]);
  auto size = ParseCount(fields["SIZE"]);
  const std::string& kind = fields["KIND"];
  if (!to || !from || !sequence || !size ||
      (kind != KindField(ItemKind::kFile) && kind != KindField(ItemKind::kMail))) {
    item.Problem = "envelope lacks a valid TO, FROM, KIND, SEQUENCE or SIZE";
    return;
  }
  item.To = *to;
  item.From = *from;
  item.Kind = kind == KindField(ItemKind::kMail) ? ItemKind::kMail : ItemKind::kFile;
  item.Size = *size;
  item.Name = fields["NAME"];
  if (!IsPlainDosName(item.Name)) {
    item.Problem = "NAME \"" + item.Name + "\" is not a plain DOS name";
    return;
  }
  if (*sequence != item.Sequence) {
    item.Problem = "SEQUENCE " + fields["SEQUENCE"] + " differs from the file's name";
    return;
  }
  std::error_code failure;
  uint64_t fileSize = fs::file_size(item.Path, failure);
  if (failure || fileSize != item.DataOffset + item.Size) {
    item.Problem = "is " + std::to_string(fileSize) + " bytes long, its envelope announces " +
                   std::to_string(item.Size) + " data bytes";
  }
}

std::string Describe(const QueueItem& item) {
  return "#" + std::to_string(item.Sequence) + " " + KindWord(item.Kind) + " " + item.Name +
         " from node " + std::to_string(item.From) + " to node " + std::to_string(item.To);
}

bool Selected(const QueueItem& item, const DeliverOptions& options) {
  auto matches = [&](const std::string& pattern) { return MatchesPattern(pattern, item.Name); };
  if (!options.Only.empty() && std::none_of(options.Only.begin(), options.Only.end(), matches)) {
    return false;
  }
  return std::none_of(options.Except.begin(), options.Except.end(), matches);
}

// The name an arrival takes in the target directory: the spelling of an entry that already
// holds the name in another letter case, so that the arrival replaces it; else the name itself.
fs::path ArrivalPath(const fs::path& targetDir, const std::string& name) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(targetDir, ignored)) {
    std::string existing = entry.path().filename().string();
    if (Capitals(existing) == name && entry.is_regular_file(ignored)) return entry.path();
  }
  return targetDir / name;
}

// Copies the item's data into the target directory under its name, atomically.
bool CarryItem(const QueueItem& item, const fs::path& targetDir, fs::path& arrived,
               std::string& error) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(item.Sequence));
  fs::path temporary = targetDir / (std::string(".relaynet-") + digits + ".tmp");
  std::ifstream in(item.Path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(item.DataOffset));
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  char buffer[65536];
  uint64_t left = item.Size;
  while (in && out && left > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer));
    in.read(buffer, static_cast<std::streamsize>(chunk));
    if (static_cast<size_t>(in.gcount()) != chunk) break;
    out.write(buffer, static_cast<std::streamsize>(chunk));
    left -= chunk;
  }
  out.close();
  std::error_code failure;
  if (left != 0 || !out) {
    fs::remove(temporary, failure);
    error = "cannot write " + temporary.string();
    return false;
  }
  arrived = ArrivalPath(targetDir, item.Name);
  fs::rename(temporary, arrived, failure);
  if (failure) {
    fs::remove(temporary, failure);
    error = "cannot rename into " + arrived.string();
    return false;
  }
  return true;
}

}  // namespace

const char* KindWord(ItemKind kind) {
  return kind == ItemKind::kMail ? "mail" : "file";
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  auto fold = [](char c) { return DosUpper(c); };
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string::npos;  // the latest '*' and where the name stood after it
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '[') {
      size_t q = p + 1;
      bool negate = q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^');
      if (negate) ++q;
      bool hit = false;
      size_t first = q;
      while (q < pattern.size() && (pattern[q] != ']' || q == first)) {
        if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
          hit = hit || (fold(name[n]) >= fold(pattern[q]) && fold(name[n]) <= fold(pattern[q + 2]));
          q += 3;
        } else {
          hit = hit || fold(pattern[q]) == fold(name[n]);
          ++q;
        }
      }
      if (q < pattern.size() && hit != negate) {
        p = q + 1;
        ++n;
        continue;
      }
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
      continue;
    }
    if (starP == std::string::npos) return false;
    p = starP + 1;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<QueueItem> ReadQueue(const fs::path& dir, std::vector<std::string>& incomplete) {
  std::vector<QueueItem> items;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    std::string name = entry.path().filename().string();
    if (auto sequence = SequenceOfName(name, kItemExtension)) {
      QueueItem item;
      item.Path = entry.path();
      item.Sequence = *sequence;
      ReadEnvelope(item);
      items.push_back(item);
    } else if (SequenceOfName(name, kPartialItemExtension)) {
      incomplete.push_back(name);
    }
  }
  std::sort(items.begin(), items.end(), [](const QueueItem& a, const QueueItem& b) {
    return a.Sequence != b.Sequence ? a.Sequence < b.Sequence : a.Path < b.Path;
  });
  std::sort(incomplete.begin(), incomplete.end());
  return items;
}

int ListQueue(const fs::path& dir) {
  std::vector<std::string> incomplete;
  std::vector<QueueItem> items = ReadQueue(dir, incomplete);
  for (const QueueItem& item : items) {
    if (!item.Problem.empty()) {
      std::cout << "malformed " << item.Path.filename().string() << ": " << item.Problem << '\n';
    } else {
      std::cout << Describe(item) << ", " << item.Size << " bytes\n";
    }
  }
  for (const std::string& name : incomplete) {
    std::cout << "incomplete " << name << " (still being written)\n";
  }
  std::cout << items.size() << " item(s) queued\n";
  return 0;
}

int Deliver(const fs::path& dir, const DeliverOptions& options) {
  Registry nodes;
  std::string error;
  if (!ReadRegistry(dir, nodes, error)) {
    std::cerr << "relaynet: " << error << '\n';
    return 1;
  }
  std::vector<std::string> incomplete;
  std::vector<QueueItem> items = ReadQueue(dir, incomplete);
  if (options.Reverse) std::reverse(items.begin(), items.end());
  size_t taken = 0;
  int status = 0;
  for (const QueueItem& item : items) {
    if (!Selected(item, options)) continue;
    if (options.First && taken >= *options.First) break;
    ++taken;
    if (!item.Problem.empty()) {
      std::cout << "kept malformed " << item.Path.filename().string() << ": " << item.Problem
                << '\n';
      continue;
    }
    auto node = nodes.find(item.To);
    if (node == nodes.end()) {
      std::cout << "kept " << Describe(item) << ": no such node\n";
      continue;
    }
    fs::path targetDir = node->second / (item.Kind == ItemKind::kMail ? "MAIL" : "NSV");
    std::error_code ignored;
    if (!fs::is_directory(targetDir, ignored)) {
      std::cout << "kept " << Describe(item) << ": " << targetDir.string() << " is missing\n";
      continue;
    }
    fs::path arrived;
    if (!CarryItem(item, targetDir, arrived, error)) {
      std::cerr << "relaynet: " << Describe(item) << ": " << error << '\n';
      status = 1;
      continue;
    }
    fs::remove(item.Path, ignored);
    std::cout << "delivered " << Describe(item) << ": " << arrived.string() << '\n';
  }
  return status;
}

}  // namespace relaynet
