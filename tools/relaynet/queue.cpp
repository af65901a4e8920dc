// The network's queue: reading the items that recvzip.exe has written, listing them, and
// carrying them to their nodes. The item format is described in relaynet.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "common/tool_io.h"
#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "relaynet/relaynet.h"

namespace relaynet {

namespace {

// ReadEnvelope looks at no more than this many bytes from the start of an item. An envelope whose
// closing blank line does not end within them counts as incomplete.
constexpr size_t kEnvelopeMax = 1024;

// NNNNNNNN.EXT with eight digits: the sequence number; nothing for any other name.
std::optional<uint32_t> SequenceOfName(const std::string& name, const char* extension) {
  // Twelve characters are eight digits, the dot and three of extension. The name's extension is
  // put in capitals before comparing, so the extension argument must be in capitals itself.
  if (name.size() != 12 || name[8] != '.' || Capitals(name.substr(9)) != extension) {
    return std::nullopt;
  }
  uint32_t number = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    // Eight digits give at most 99999999, which fits in 32 bits.
    number = number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return number;
}

// A plain 8.3 DOS name: 1 to 8 characters, optionally a dot and 1 to 3 more, none of them a
// character that DOS forbids in names or that leads out of the target directory.
bool IsPlainDosName(const std::string& name) {
  // The split is at the first dot, so a second one ends up in the extension and is refused there:
  // "A.B.C" gives "A" and "B.C", and the '.' in the forbidden set rejects it. A closing dot with
  // nothing after it is refused as well.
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
  // Eighteen digits stay below 10^18, so the sum below can't overflow 64 bits. Signs and blanks
  // are refused with the other non-digits.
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
  // A file shorter than the buffer leaves zero bytes behind its content; cutting to what was read
  // keeps them out of the search.
  head.resize(static_cast<size_t>(in.gcount()));
  size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    item.Problem = "no complete envelope";
    return;
  }
  item.DataOffset = end + 4;
  std::vector<std::string> lines;
  // Splits the text up to the blank line. The last line ends at end itself, where find meets the
  // first CR LF of the closing four bytes; start then becomes end + 2 and the loop stops. A search
  // from any start up to end therefore always succeeds.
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
    // The key ends at the first blank, so a value may hold blanks itself. A key that occurs twice
    // keeps its last value, and unknown keys are stored but not looked at.
    fields[lines[i].substr(0, blank)] = lines[i].substr(blank + 1);
  }
  auto to = ParseNodeNumber(fields["TO"]);
  auto from = ParseNodeNumber(fields["FROM"]);
  auto sequence = ParseCount(fields["SEQUENCE"]);
  auto size = ParseCount(fields["SIZE"]);
  // The reference stays good although later lookups may add keys, because std::map does not move
  // its elements.
  const std::string& kind = fields["KIND"];
  if (!to || !from || !sequence || !size ||
      (kind != KindField(ItemKind::kFile) && kind != KindField(ItemKind::kMail))) {
    item.Problem = "envelope lacks a valid TO, FROM, KIND, SEQUENCE or SIZE";
    return;
  }
  // The fields are filled in before the remaining checks, so an item refused below still has its
  // nodes, kind and name, while one refused above has kept its defaults.
  item.To = *to;
  item.From = *from;
  item.Kind = kind == KindField(ItemKind::kMail) ? ItemKind::kMail : ItemKind::kFile;
  item.Size = *size;
  item.Name = fields["NAME"];
  if (!IsPlainDosName(item.Name)) {
    item.Problem = "NAME \"" + item.Name + "\" is not a plain DOS name";
    return;
  }
  // Compared as numbers, so leading zeros in the envelope do not matter: "12" agrees with a file
  // named 00000012.
  if (*sequence != item.Sequence) {
    item.Problem = "SEQUENCE " + fields["SEQUENCE"] + " differs from the file's name";
    return;
  }
  std::error_code failure;
  uint64_t fileSize = fs::file_size(item.Path, failure);
  // The size must match exactly. With an envelope of 90 bytes and SIZE 10 the file has to be 100
  // bytes long; a cut-off item and one with extra bytes are both malformed.
  if (failure || fileSize != item.DataOffset + item.Size) {
    item.Problem = "is " + std::to_string(fileSize) + " bytes long, its envelope announces " +
                   std::to_string(item.Size) + " data bytes";
  }
}

std::string Describe(const QueueItem& item) {
  return "#" + std::to_string(item.Sequence) + " " + KindWord(item.Kind) + " " + item.Name +
         " from node " + std::to_string(item.From) + " to node " + std::to_string(item.To);
}

// With no --only pattern every item is a candidate, otherwise one matching pattern is enough. A
// match with --except then rules the item out, whatever --only said.
bool Selected(const QueueItem& item, const DeliverOptions& options) {
  auto matches = [&](const std::string& pattern) { return MatchesPattern(pattern, item.Name); };
  if (!options.Only.empty() && std::none_of(options.Only.begin(), options.Only.end(), matches)) {
    return false;
  }
  return std::none_of(options.Except.begin(), options.Except.end(), matches);
}

// Holds the network's delivery lock, DIR/DELIVER.LCK, for the whole run: released by the system
// when the run ends, however it ends. Waits up to waitSeconds for another run to end; false
// with the reason when it does not.
bool TakeDeliveryLock(const fs::path& dir, int waitSeconds, std::string& error) {
  fs::path path = dir / kDeliveryLockName;
  int result = DosHostLockFile(path.string().c_str(), waitSeconds);
  if (result == kDosLockViolation) {
    error = "another relaynet deliver has held " + path.string() + " for " +
            std::to_string(waitSeconds) + " seconds; nothing delivered";
  } else if (result != 0) {
    error = "cannot lock " + path.string() + DosErrorSuffix(result).CStr();
  }
  return result == 0;
}

std::string NameTakenReason(const std::string& taken, const fs::path& dir) {
  return taken + " is already in " + dir.string() + ", the item waits until it is moved away";
}

// The entry of the directory that holds the name in any letter case, or nothing.
std::optional<std::string> EntryNamed(const fs::path& dir, const std::string& name) {
  // Entry names are put in capitals but name is taken as given, so "readme.txt" in the directory
  // is found for README.TXT. A directory that can't be read yields nothing, like an empty one.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    std::string existing = entry.path().filename().string();
    if (Capitals(existing) == name) return existing;
  }
  return std::nullopt;
}

// These are the two folders that AddNode makes under a node's directory.
fs::path TargetDir(const fs::path& nodeDir, ItemKind kind) {
  return nodeDir / (kind == ItemKind::kMail ? "MAIL" : "NSV");
}

// Mail arrives under a name of its own: NNNNNNNN, eight digits one more than the highest
// numbered mail there, with the message's extension.
constexpr uint64_t kHighestMailNumber = 99999999;

// Accepts "00000012" and "00000012.HDR", with any extension. The number is meaningful only when
// the result is true, as a name can fail after some digits have been added up.
bool IsMailNumber(const std::string& name, uint64_t& number) {
  if (name.size() < 8 || (name.size() != 8 && name[8] != '.')) return false;
  number = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  return true;
}

// Gaps are not filled: mail numbered 3 and 7 gives 8. A directory without numbered mail gives 1.
// The result is only a starting point, since CarryItem moves on when the name is taken.
uint64_t NextMailNumber(const fs::path& mailDir) {
  uint64_t highest = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(mailDir, ignored)) {
    uint64_t number = 0;
    if (IsMailNumber(entry.path().filename().string(), number)) {
      highest = std::max(highest, number);
    }
  }
  return highest + 1;
}

// Number 12 and the item name LETTER.HDR give "00000012.HDR"; a name without a dot gives the
// digits alone.
std::string MailName(uint64_t number, const std::string& itemName) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08llu", static_cast<unsigned long long>(number));
  size_t dot = itemName.find('.');
  return digits + (dot == std::string::npos ? std::string() : itemName.substr(dot));
}

// Copies the item's data into a hidden temporary file of the target directory.
bool WriteArrival(const QueueItem& item, const fs::path& temporary, std::string& error) {
  std::ifstream in(item.Path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(item.DataOffset));
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  char buffer[65536];
  uint64_t left = item.Size;
  while (in && out && left > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer));
    in.read(buffer, static_cast<std::streamsize>(chunk));
    // A short read means the item ended early. Leaving with left above zero turns it into a
    // failure below, so a partial copy is not taken for an arrival.
    if (static_cast<size_t>(in.gcount()) != chunk) break;
    out.write(buffer, static_cast<std::streamsize>(chunk));
    left -= chunk;
  }
  // Closed before the stream is tested, because buffered data may fail to reach the disk only at
  // this point.
  out.close();
  if (left != 0 || !out) {
    error = "cannot write " + temporary.string();
    return false;
  }
  return true;
}

enum class Carried { Done, NameTaken, Failed };

// Puts the item's data into the target directory under its name (a file) or a name of its own
// (mail): written whole under a temporary name, then given its name only while no entry holds
// it, so that nothing there is ever replaced, also when a file of that name appears meanwhile.
Carried CarryItem(const QueueItem& item, const fs::path& targetDir, fs::path& arrived,
                  std::string& error) {
  // The temporary file is named after the item's sequence number and lies in the target directory,
  // so the rename stays within one directory and no data has to be copied again.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(item.Sequence));
  fs::path temporary = targetDir / (std::string(".relaynet-") + digits + ".tmp");
  std::error_code ignored;
  if (!WriteArrival(item, temporary, error)) {
    fs::remove(temporary, ignored);
    return Carried::Failed;
  }
  uint64_t mailNumber = item.Kind == ItemKind::kMail ? NextMailNumber(targetDir) : 0;
  for (;;) {
    std::string name = item.Kind == ItemKind::kMail ? MailName(mailNumber, item.Name) : item.Name;
    arrived = targetDir / name;
    // EntryNamed catches a name that differs only in letter case, which a case-sensitive host
    // would accept as new. The rename itself covers an entry that appears after that look.
    int failure = EntryNamed(targetDir, name)
                      ? kDosFileExists
                      : DosHostRenameNew(temporary.string().c_str(), arrived.string().c_str());
    if (failure == kDosOk) return Carried::Done;
    // Mail may take any free number, so it tries the next one with the data already written; only
    // the rename is repeated. A file must keep its name and gives up at once.
    if (failure == kDosFileExists && item.Kind == ItemKind::kMail &&
        mailNumber < kHighestMailNumber) {
      ++mailNumber;
      continue;
    }
    // Every way out without an arrival passes here, so the temporary file is removed before the
    // result is chosen.
    fs::remove(temporary, ignored);
    if (failure == kDosFileExists && item.Kind == ItemKind::kFile) return Carried::NameTaken;
    error = "cannot rename into " + arrived.string() + DosErrorSuffix(failure).CStr();
    return Carried::Failed;
  }
}

// Why the item cannot be delivered now; empty when it can. targetDir gets the directory it
// goes to.
std::string WhyItWaits(const QueueItem& item, const Registry& nodes, fs::path& targetDir) {
  // Must come first: the destination and name of a malformed item may never have been filled in,
  // so nothing below could rely on them.
  if (!item.Problem.empty()) return item.Problem;
  auto node = nodes.find(item.To);
  if (node == nodes.end()) return "no such node";
  targetDir = TargetDir(node->second, item.Kind);
  std::error_code ignored;
  if (!fs::is_directory(targetDir, ignored)) return targetDir.string() + " is missing";
  // Mail needs no check of its name, because CarryItem gives it a number that is free.
  if (item.Kind == ItemKind::kMail) return "";
  if (auto taken = EntryNamed(targetDir, item.Name)) return NameTakenReason(*taken, targetDir);
  return "";
}

}  // namespace

const char* KindWord(ItemKind kind) {
  return kind == ItemKind::kMail ? "mail" : "file";
}

// Compares without regard to letter case and must cover the whole name. On a mismatch it goes back
// to the latest '*' and lets it take one character more. For "*.HDR" and "A.HDR", the star first
// takes nothing, '.' fails against 'A', the star then takes 'A' and the rest matches.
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
      // A ']' directly after the opening, or after its '!' or '^', is an ordinary member of the
      // set, which is why the loop does not stop at first.
      while (q < pattern.size() && (pattern[q] != ']' || q == first)) {
        if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
          hit = hit || (fold(name[n]) >= fold(pattern[q]) && fold(name[n]) <= fold(pattern[q + 2]));
          q += 3;
        } else {
          hit = hit || fold(pattern[q]) == fold(name[n]);
          ++q;
        }
      }
      // When q has run off the pattern the set was never closed, and it then matches no character,
      // not even '['. Otherwise hit must differ from negate: "[!A-C]" takes 'D' since hit and
      // negate are false and true.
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
    // Without an earlier '*' there is nothing to retry. Going back to the latest one is enough,
    // since an earlier star taking more could not match anything that this one can't.
    if (starP == std::string::npos) return false;
    p = starP + 1;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Malformed items are returned too, with Problem set, so that the callers can report them. Names
// that are neither an item nor a partial item are passed over.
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
  // A directory is read in no fixed order, so the sort makes queue order the order of sequence
  // numbers. The path decides between equal numbers, which can occur where extensions differ only
  // in letter case.
  std::sort(items.begin(), items.end(), [](const QueueItem& a, const QueueItem& b) {
    return a.Sequence != b.Sequence ? a.Sequence < b.Sequence : a.Path < b.Path;
  });
  std::sort(incomplete.begin(), incomplete.end());
  return items;
}

// Only looks, and takes no delivery lock, so the list can change while another run delivers.
// Malformed or waiting items are shown and do not alter the exit status.
int ListQueue(const fs::path& dir) {
  Registry nodes;
  std::string error;
  if (!ReadRegistry(dir, nodes, error)) {
    std::cerr << "relaynet: " << error << '\n';
    return 1;
  }
  std::vector<std::string> incomplete;
  std::vector<QueueItem> items = ReadQueue(dir, incomplete);
  for (const QueueItem& item : items) {
    fs::path targetDir;
    std::string reason = WhyItWaits(item, nodes, targetDir);
    if (!item.Problem.empty()) {
      std::cout << "malformed " << item.Path.filename().string() << ": " << item.Problem << '\n';
    } else {
      std::cout << Describe(item) << ", " << item.Size << " bytes"
                << (reason.empty() ? "" : ", waiting: " + reason) << '\n';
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
  // The lock comes before the registry and the queue are read. A run that had to wait therefore
  // sees the queue as the other run left it, and not items already carried.
  if (!TakeDeliveryLock(dir, options.WaitSeconds, error) || !ReadRegistry(dir, nodes, error)) {
    std::cerr << "relaynet: " << error << '\n';
    return 1;
  }
  std::vector<std::string> incomplete;
  std::vector<QueueItem> items = ReadQueue(dir, incomplete);
  // Turned round before anything is selected, so --reverse with --first 2 takes the two newest
  // selected items.
  if (options.Reverse) std::reverse(items.begin(), items.end());
  size_t taken = 0;
  int status = 0;
  for (const QueueItem& item : items) {
    if (!Selected(item, options)) continue;
    // Counts selected items, not deliveries: an item that is kept or fails uses up a place. With
    // --first 2 and the first one waiting, just one more is tried.
    if (options.First && taken >= *options.First) break;
    ++taken;
    if (!item.Problem.empty()) {
      std::cout << "kept malformed " << item.Path.filename().string() << ": " << item.Problem
                << '\n';
      continue;
    }
    fs::path targetDir;
    std::string reason = WhyItWaits(item, nodes, targetDir);
    // A waiting item, like a malformed one, is reported and leaves the status at 0; the run goes
    // on with the next.
    if (!reason.empty()) {
      std::cout << "kept " << Describe(item) << ": " << reason << '\n';
      continue;
    }
    fs::path arrived;
    Carried carried = CarryItem(item, targetDir, arrived, error);
    if (carried == Carried::NameTaken) {  // a file of the name appeared after the check
      std::cout << "kept " << Describe(item) << ": " << NameTakenReason(item.Name, targetDir)
                << '\n';
      continue;
    }
    if (carried == Carried::Failed) {
      std::cerr << "relaynet: " << Describe(item) << ": " << error << "; it stays queued\n";
      status = 1;
      continue;
    }
    std::error_code failure;
    // Taken off the queue only after it has arrived, so a run that stops between the two steps
    // leaves the item in both places and does not lose it.
    fs::remove(item.Path, failure);
    std::cout << "delivered " << Describe(item) << ": " << arrived.string() << '\n';
    if (failure) {
      std::cerr << "relaynet: " << Describe(item) << " arrived but cannot be taken off the queue ("
                << failure.message() << "): it will be delivered again\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace relaynet
