// DOS paths of host directories under the drive map that the programs at the nodes use.
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "relaynet/relaynet.h"

namespace relaynet {

namespace {

struct Drive {
  char Letter;
  fs::path Root;
};

// The drive map: PARLOWEN_DRIVES when set ("C=/;D=/srv/bbs"), else C: alone at the host root.
bool LoadDrives(std::vector<Drive>& drives, std::string& error) {
  const char* map = std::getenv("PARLOWEN_DRIVES");
  if (map == nullptr || *map == '\0') {
    drives.push_back({'C', fs::path("/")});
    return true;
  }
  std::string text = map;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    char letter = DosUpper(entry[0]);
    if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=' || entry[2] != '/') {
      error = "PARLOWEN_DRIVES entry \"" + entry + "\" is not LETTER=/host/directory";
      return false;
    }
    std::error_code ignored;
    fs::path root = fs::weakly_canonical(fs::path(entry.substr(2)), ignored);
    if (root.empty()) root = fs::path(entry.substr(2)).lexically_normal();
    drives.push_back({letter, root});
  }
  return true;
}

// The components of path below root, or nothing when path does not lie under root.
std::optional<std::vector<std::string>> ComponentsBelow(const fs::path& root,
                                                        const fs::path& path) {
  std::vector<std::string> below;
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r) {
    if (r->empty()) continue;  // the empty name after a trailing '/'
    if (p == path.end() || *p != *r) return std::nullopt;
    ++p;
  }
  for (; p != path.end(); ++p) {
    if (!p->empty()) below.push_back(p->string());
  }
  return below;
}

}  // namespace

std::string Capitals(std::string text) {
  for (char& c : text) c = DosUpper(c);
  return text;
}

std::string DosPathOfHost(const fs::path& host, std::string& error) {
  std::error_code ignored;
  fs::path path = fs::weakly_canonical(host, ignored);
  if (path.empty()) path = host.lexically_normal();
  std::vector<Drive> drives;
  // A host whose paths begin with a drive letter (Windows) has its own drives; elsewhere the
  // drive map says where each drive lies.
  std::string rootName = path.root_name().string();
  if (rootName.size() == 2 && rootName[1] == ':') {
    drives.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(rootName[0]))),
                      path.root_path()});
  } else if (!LoadDrives(drives, error)) {
    return "";
  }
  // The drive whose directory is the longest prefix of the path holds it.
  const Drive* holder = nullptr;
  std::vector<std::string> components;
  for (const Drive& drive : drives) {
    auto below = ComponentsBelow(drive.Root, path);
    if (!below) continue;
    if (holder == nullptr || drive.Root.string().size() > holder->Root.string().size()) {
      holder = &drive;
      components = *below;
    }
  }
  if (holder == nullptr) {
    error = path.string() + " lies outside every mapped drive";
    return "";
  }
  std::string dos = std::string(1, holder->Letter) + ":";
  for (const std::string& component : components) {
    dos += '\\';
    dos += Capitals(component);
  }
  if (components.empty()) dos += "\\";
  return dos;
}

bool SafeForCommandLine(const std::string& dosPath) {
  for (size_t i = 0; i < dosPath.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(dosPath[i]);
    if (i == 1 && c == ':') continue;
    if (c == '\\' || std::isalnum(c) != 0 || std::strchr("_-.~$!#@", c) != nullptr) continue;
    return false;
  }
  return true;
}

}  // namespace relaynet
