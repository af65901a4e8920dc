/*
 * Gives tests their surroundings and their data: temporary directories, files read and written
 * byte for byte, directory listings, repeatable random bytes and environment lists. TempDir,
 * InDirectory and SavedVariables undo their work in their destructors, so a test that ends early
 * still leaves the process as it was found. The current directory and the environment variables
 * belong to the whole process, so objects that change them must end in the reverse order of their
 * making.
 */
#include "support/test_support.h"

#include "platform/dos.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string BinDir() {
  return PARLOWEN_BIN_DIR;
}
std::string SourceDir() {
  return PARLOWEN_SOURCE_DIR;
}
bool Sanitized() {
  return PARLOWEN_SANITIZED != 0;
}

TempDir::~TempDir() {
  const char* keep = std::getenv("PARLOWEN_KEEP_TEST_DIRS");
  // Only the exact value "1" keeps the directory for a look afterwards.
  if (keep != nullptr && std::strcmp(keep, "1") == 0) return;
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder gets its permissions before the increment steps into it, so one that was closed can
    // still be entered and emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

namespace {

void StartDosServices() {
  // Static, so that the string and the pointer array outlive the call.
  static char program[] = "parlowen";
  static char* argv[] = {program, nullptr};
  DosStartUp(1, argv);
}

}  // namespace

InDirectory::InDirectory(const std::string& dir) {
  std::error_code failure;
  saved_ = std::filesystem::current_path(failure).string();
  if (failure) throw std::runtime_error("the current directory cannot be read");
  std::filesystem::current_path(dir, failure);
  if (failure) throw std::runtime_error("cannot enter " + dir);
  // The services are started again only after the move, so that they start over the new directory.
  StartDosServices();
}

InDirectory::~InDirectory() {
  std::error_code failure;
  std::filesystem::current_path(saved_, failure);
  // A destructor must not throw, so a failed return is passed over and the services are not
  // restarted.
  if (!failure) StartDosServices();
}

SavedVariables::SavedVariables(std::vector<std::string> names) : names_(std::move(names)) {
  // The loop reads names_, since names has been moved from. values_ runs parallel to names_, and
  // its flag tells an unset variable from one set to an empty string.
  for (const auto& name : names_) {
    const char* value = std::getenv(name.c_str());
    values_.emplace_back(value != nullptr, value != nullptr ? value : "");
  }
}

SavedVariables::~SavedVariables() {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (values_[i].first) {
      SetEnv(names_[i], values_[i].second);
    } else {
      UnsetEnv(names_[i]);
    }
  }
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string joined;
  // The last line gets its CR LF too: {"a", "b"} gives 6 bytes, and an empty list gives "".
  for (const auto& line : lines) joined += line + "\r\n";
  return joined;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("short write to " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file sets the fail bit of bytes, which does no harm: str() still gives "".
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> UsageScreenLines() {
  std::vector<std::string> lines;
  std::ifstream file(SourceDir() + "/tests/support/usage_screen.txt");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow a link, so a link whose target is gone still counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void MakeDirs(const std::string& path) {
  std::filesystem::create_directories(path);
}

bool IsJoinedMemory(const std::string& name) {
  return name.starts_with(kJoinedMemoryName);
}

bool IsNodeRecord(const std::string& name) {
  // Names are matched by their beginnings, so whatever follows the prefix makes no difference.
  return IsJoinedMemory(name) || name.starts_with(kSentRecordName) ||
         name.starts_with(kRefusedRepliesName) || name.starts_with(kUnsentRepliesName) ||
         name.starts_with(kAskedMemoryName) || name.starts_with(kSendNoteName);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (IsNodeRecord(entry.path().filename().string())) continue;
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator gives no fixed order; sorting lets a test compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (IsNodeRecord(entry.path().filename().string())) continue;
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    // An entry that is not a regular file gets the marker "<dir>", so an empty folder shows up
    // when two snapshots are compared.
    files[relative] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<dir>";
  }
  return files;
}

std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  return joined;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    // Only a to z change, whatever the locale; other bytes stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The seed reaches only the low 32 bits, so the state never starts at zero, from which the
  // shifts could not leave. The same seed gives the same bytes, and a shorter result is the
  // beginning of a longer one.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

void SetVar(Environment& env, const std::string& name, const std::string& value) {
  // Dropping earlier entries first leaves one entry for the name.
  UnsetVar(env, name);
  env.push_back(name + "=" + value);
}

void UnsetVar(Environment& env, const std::string& name) {
  // The "=" belongs to the prefix, so that removing PATH leaves PATHEXT alone.
  std::string prefix = name + "=";
  env.erase(std::remove_if(env.begin(), env.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
            env.end());
}

std::vector<std::string> RecordedCommands(const std::string& logPath) {
  std::vector<std::string> tails;
  // A missing log means that no command was recorded, where ReadFile would throw.
  if (!Exists(logPath)) return tails;
  std::istringstream lines(ReadFile(logPath));
  for (std::string line; std::getline(lines, line);) tails.push_back(line);
  return tails;
}

}  // namespace testsupport
