// The network's registry of nodes, NODES.LST: one line a node, its number, a blank and its host
// directory.
#include <fstream>
#include <sstream>

#include "relaynet/relaynet.h"

namespace relaynet {

// Loads the node list into a map and writes it back whole. ReadRegistry checks each number with
// ParseNodeNumber; WriteRegistry builds the full text in memory and hands it to
// WriteFileAtomically. IsNetwork tests only that the list exists, not that it parses.
bool IsNetwork(const fs::path& dir) {
  std::error_code ignored;
  return fs::is_regular_file(dir / kRegistryName, ignored);
}

std::optional<int> ParseNodeNumber(const std::string& text) {
  // Five characters keep the sum at 99999 or less, so it cannot overflow; "00007" gives 7,
  // "000007" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) return std::nullopt;
  return number;
}

// Adds to nodes without clearing it; after a bad line, the entries read before it remain.
bool ReadRegistry(const fs::path& dir, Registry& nodes, std::string& error) {
  std::ifstream in(dir / kRegistryName, std::ios::binary);
  if (!in) {
    error = (dir / kRegistryName).string() + " cannot be read: is " + dir.string() +
            " a network (relaynet init)?";
    return false;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t blank = line.find(' ');
    auto number = ParseNodeNumber(line.substr(0, blank));
    // Without a blank, substr took the whole line, so a lone "7" parses and only the npos test
    // refuses it.
    if (blank == std::string::npos || !number) {
      error = (dir / kRegistryName).string() + " line " + std::to_string(lineNumber) +
              " is not \"NUMBER HOSTDIR\"";
      return false;
    }
    // The directory may itself hold blanks; a repeated number keeps its last line.
    nodes[*number] = fs::path(line.substr(blank + 1));
  }
  return true;
}

bool WriteRegistry(const fs::path& dir, const Registry& nodes, std::string& error) {
  std::ostringstream text;
  for (const auto& [number, hostDir] : nodes) text << number << ' ' << hostDir.string() << '\n';
  return WriteFileAtomically(dir / kRegistryName, text.str(), error);
}

bool WriteFileAtomically(const fs::path& path, const std::string& bytes, std::string& error) {
  fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".relaynet-tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the test below, before the
    // rename.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      error = "cannot write " + temporary.string();
      return false;
    }
  }
  std::error_code failure;
  fs::rename(temporary, path, failure);
  if (failure) {
    fs::remove(temporary, failure);
    error = "cannot rename " + temporary.string() + " to " + path.string();
    return false;
  }
  return true;
}

}  // namespace relaynet
