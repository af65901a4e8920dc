// The checks of parlowen-check, in the order a run meets what it checks. Each check reports
// through Ok or Problem; a check that cannot go on without what an earlier one found says so
// in that earlier problem's line and is left out.
#include "check/check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "check/node_files.h"
#include "check/relay_lookup.h"
#include "common/tool_io.h"
#include "core/environment.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "doscmd/program_lookup.h"
#include "files/header_judgement.h"
#include "files/staged_record.h"
#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "recvzip/binkp/binkp_config.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = "parlowen-check";

constexpr char kHelp[] =
    "Usage: parlowen-check [-q] [--binkd FILE] [--hook SETTINGS]\n"
    "Checks, without changing anything, that a node is set up for parlowen's runs: run it in\n"
    "the directory where parlowen runs (-s, -p and -r alike), with the same environment.\n"
    "\n"
    "It checks, in the order a run needs them: the drive map (PARLOWEN_DRIVES) and the current\n"
    "directory; COMSPEC (set, there, a DOS command interpreter); Recvzip and Split found through\n"
    "it (NAME.COM, .EXE or .BAT, in the current directory, then along PATH); the relay\n"
    "configuration RECVZIP (else Recvzip.CFG here): found, lines ending in CR LF, the block of\n"
    "WWIV_NET there; the NSV and mail directories (on a mapped drive, there, writable, room for\n"
    "a whole file); the network directory and its BINKP.CFG when it holds one (every line, the\n"
    "outbound, the node lines, stale busy flags); each staged transfer's record NAME.STG here\n"
    "against its staged header in NSV; and with the options, binkd's configuration and the\n"
    "hook's settings agreeing.\n"
    "\n"
    "Options:\n"
    "  -q               show the problems only\n"
    "  --binkd FILE     binkd's configuration: its inbound line and the exec line that runs\n"
    "                   parlowen-binkd-hook (whose settings are then checked too)\n"
    "  --hook SETTINGS  the settings file of parlowen-binkd-hook (KEY=VALUE lines)\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "Each check gives one line on standard output: \"ok: SUBJECT: ...\" or\n"
    "\"problem: SUBJECT: what was found; fix: what to do\". COMSPEC is not run, only looked at.\n"
    "\n"
    "Exit status: 0 when a run can work, 1 when not, 2 for a command line it does not take.\n"
    "See parlowen-check(1) and parlowen(1).\n";

constexpr char kVersion[] = "parlowen-check " PARLOWEN_VERSION
                            "\n"
                            "Copyright (C) 2026 The Parlowen developers\n"
                            "License: MIT <https://opensource.org/licenses/MIT>\n";

// Enough room in a directory for the largest file a transfer carries, and a margin for the
// headers, the mail and the relay tool's own files.
constexpr int64_t kRoomMargin = 1024 * 1024;
constexpr int64_t kRoomNeeded = kLargestFile + kRoomMargin;

// A busy flag older than this outlasts any session: its binkd has gone.
constexpr auto kStaleBusyFlag = std::chrono::hours(1);

struct Options {
  bool Quiet = false;
  std::string Binkd;
  std::string Hook;
};

struct Findings {
  bool Quiet = false;
  int Problems = 0;
};
Findings gFindings;

void Out(const std::string& line) {
  const std::string whole = line + "\n";
  if (DosStdoutWrite(whole.data(), static_cast<int>(whole.size())) != kDosOk) {
    ConsoleLine(Joined("parlowen-check: cannot write the report"));
    DosExit(1);
  }
}

void Ok(const std::string& subject, const std::string& found) {
  if (!gFindings.Quiet) Out("ok: " + subject + ": " + found);
}

void Problem(const std::string& subject, const std::string& found, const std::string& fix) {
  ++gFindings.Problems;
  Out("problem: " + subject + ": " + found + "; fix: " + fix);
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// ---- DOS paths and host paths ----

std::string DrivesText() {
#ifdef _WIN32
  return "the drives are Windows' own";
#endif
  const Text<255> map = EnvironmentValue("PARLOWEN_DRIVES");
  return map.Empty() ? std::string("PARLOWEN_DRIVES is not set: only C: is mapped, to /")
                     : "PARLOWEN_DRIVES=" + std::string(map.CStr());
}

char DriveOf(const std::string& dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') return DosUpper(dosPath[0]);
  return DosCurrentDrive();
}

std::string DriveName(char drive) {
  return std::string(1, drive) + ":";
}

int HostOf(const std::string& dosPath, std::string& host) {
  char buffer[kHostPathMax];
  const int result = DosHostPath(dosPath.c_str(), buffer, sizeof buffer);
  if (result == kDosOk) host = buffer;
  return result;
}

std::string DosOfHost(const std::string& host) {
  char buffer[kDosPathMax + 1];
  std::error_code error;
  const fs::path absolute = fs::absolute(host, error);
  if (error || DosPathFromHost(absolute.string().c_str(), buffer, sizeof buffer) != kDosOk) {
    return "";
  }
  return buffer;
}

std::string CurrentDosDir() {
  char dir[kDosPathMax + 1];
  const char drive = DosCurrentDrive();
  if (!DosCurrentDir(drive, dir, sizeof dir)) dir[0] = '\0';
  return DriveName(drive) + "\\" + dir;
}

// A directory without its closing backslash, as the host path services take it ("D:\" stays).
std::string WithoutClosingBackslash(std::string dir) {
  if (dir.size() > 1 && dir.back() == '\\' && !(dir.size() == 3 && dir[1] == ':')) dir.pop_back();
  return dir;
}

std::string ErrorText(int code) {
  return "DOS error " + std::to_string(code);
}

std::string MapDriveFix(char drive) {
#ifdef _WIN32
  return "give a path on a drive that exists (or map " + DriveName(drive) + " with subst)";
#else
  return "map it: add " + std::string(1, drive) +
         "=/host/directory to PARLOWEN_DRIVES, the same for every program";
#endif
}

// Why a DOS path does not lead to a host path, and what to do, for the result of HostOf.
void ProblemOfUnresolved(const std::string& subject, const std::string& dosPath, int code,
                         const std::string& correct) {
  if (code == kDosInvalidDrive) {
    const std::string drive = DriveName(DriveOf(dosPath));
    Problem(subject,
            dosPath + " is on drive " + drive + ", which is not mapped (" + DrivesText() + ")",
            MapDriveFix(drive[0]));
  } else if (code == kDosPathNotFound) {
    Problem(subject, dosPath + ": a directory on its way does not exist", correct);
  } else if (code == kDosFileNotFound) {
    Problem(subject, dosPath + ": its name holds a character DOS forbids", correct);
  } else {
    Problem(subject, dosPath + " cannot be resolved (" + ErrorText(code) + ")", correct);
  }
}

bool ReadDosFile(const std::string& dosPath, std::string& bytes, int& code) {
  int handle = kNoHandle;
  code = DosOpenRead(dosPath.c_str(), handle);
  if (code != kDosOk) return false;
  bytes.clear();
  char buffer[4096];
  for (;;) {
    int got = 0;
    code = DosRead(handle, buffer, sizeof buffer, got);
    if (code != kDosOk || got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  const int closed = DosClose(handle);
  if (code == kDosOk) code = closed;
  return code == kDosOk;
}

bool ReadHostFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

bool SameHostPlace(const std::string& a, const std::string& b) {
  std::error_code error;
  const fs::path left = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path right = fs::weakly_canonical(b, error);
  if (error) return false;
  std::string l = left.string(), r = right.string();
  while (l.size() > 1 && l.back() == '/') l.pop_back();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return l == r;
}

// ---- The drive map and the current directory ----

void CheckDriveMap() {
  // The start-up has refused a malformed map and a current directory on no mapped drive.
  Ok("drive map", DrivesText() + "; the current directory is " + CurrentDosDir());
}

// ---- COMSPEC and the programs found through it ----

std::string LastComponent(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool Executable(const std::string& host) {
#ifdef _WIN32
  (void)host;
  return true;
#else
  std::error_code error;
  const fs::perms perms = fs::status(host, error).permissions();
  return !error && (perms & (fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_exec)) != fs::perms::none;
#endif
}

const char* InterpreterFix() {
#ifdef _WIN32
  return "set COMSPEC to cmd.exe (COMSPEC=C:\\Windows\\System32\\cmd.exe)";
#else
  return "set COMSPEC to the host path of doscmd, installed beside parlowen "
         "(COMSPEC=/usr/bin/doscmd)";
#endif
}

void CheckComspec() {
  const std::string comspec = EnvironmentValue("COMSPEC").CStr();
  if (comspec.empty()) {
    Problem("COMSPEC", "not set: every run stops with \"Fatal File Not Found Error!\"",
            InterpreterFix());
    return;
  }
  if (comspec.size() > 79) {
    Problem("COMSPEC", comspec + " is longer than the 79 characters a run keeps of it",
            "install doscmd under a shorter path, or map a drive to its directory");
    return;
  }
  std::string host = comspec;
  if (comspec[0] != '/') {
    const int code = HostOf(comspec, host);
    if (code != kDosOk) {
      ProblemOfUnresolved("COMSPEC", comspec + " (a DOS path)", code, InterpreterFix());
      return;
    }
  }
  std::error_code error;
  if (!fs::is_regular_file(host, error)) {
    Problem("COMSPEC",
            comspec + (host == comspec ? "" : " (host " + host + ")") +
                " does not exist: every run stops with \"Fatal File Not Found Error!\"",
            InterpreterFix());
    return;
  }
  if (!Executable(host)) {
    Problem("COMSPEC", comspec + " is not executable", "chmod +x " + host);
    return;
  }
  if (!IsCommandInterpreterName(comspec)) {
    Problem("COMSPEC",
            comspec + " is not a DOS command interpreter: it will not run \"/c Recvzip ...\"",
            InterpreterFix());
    return;
  }
  Ok("COMSPEC", comspec + ", the command interpreter (not run by this check)");
}

void CheckProgram(const char* word, const char* what) {
  char host[kHostPathMax];
  if (doscmd::FindProgram(word, host, sizeof host)) {
    Ok(word, std::string("found as ") + host);
    return;
  }
  const std::string path = EnvironmentValue("PATH").CStr();
  Problem(word,
          std::string("no ") + what + " in the current directory or along PATH (" +
              (path.empty() ? std::string("PATH is not set") : "PATH=" + path) + ")",
          "put the directory of parlowen's programs on PATH");
}

// ---- The relay configuration ----

struct Node {
  bool HaveBlock = false;
  ConfigBlockValues Block;
  std::string ConfigPath;  // the DOS path of the configuration, as expanded
  std::string NsvHost;     // the NSV directory's host path when it is there
  bool NsvThere = false;
};

std::string BlockWhere(int line, const Node& node) {
  return "line " + std::to_string(line) + " of block " + std::to_string(ConfigBlockNumber()) +
         " of " + node.ConfigPath;
}

// The lines a reader taking CR LF as the line end sees; the first line ending in LF alone.
int CrLfLines(const std::string& bytes, int& firstBareLf) {
  int lines = 0;
  firstBareLf = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i > 0 && bytes[i - 1] == '\r') {
      ++lines;
    } else if (firstBareLf == 0) {
      firstBareLf = lines + 1;
    }
  }
  if (!bytes.empty() && bytes.back() != '\n') ++lines;
  return lines;
}

// A value that starts with '/' is a host path; the run reads it as a DOS path on the current
// drive.
bool LooksLikeHostPath(const std::string& value) {
#ifdef _WIN32
  (void)value;
  return false;
#else
  return !value.empty() && value[0] == '/';
#endif
}

bool FindConfigFile(Node& node) {
  const std::string tried = ConfigPathTried();
  const bool named = ConfigPathNamed();
  // The DOS services take '/' as '\\', as the run's search for the file does.
  std::string asDos = tried;
  for (char& c : asDos) c = c == '/' ? '\\' : c;
  node.ConfigPath = ExpandPath(Joined(asDos.c_str())).CStr();
  const std::string correct =
      "run in the node's directory, or set RECVZIP to the DOS path of its Recvzip.CFG";
  if (tried.size() > 79) {
    Problem("RECVZIP", tried + " is longer than the 79 characters a run keeps of it",
            "map a drive nearer the file and give its DOS path");
    return false;
  }
  std::string host;
  const int code = HostOf(tried, host);
  std::error_code error;
  const bool there = code == kDosOk && fs::is_regular_file(host, error);
  if (there) {
    Ok("RECVZIP", named ? tried + " is the relay configuration " + node.ConfigPath
                        : "not set: the relay configuration is Recvzip.CFG in the current "
                          "directory, " +
                              node.ConfigPath);
    return true;
  }
  if (!named) {
    Problem("RECVZIP",
            "not set, and the current directory " + CurrentDosDir() +
                " holds no Recvzip.CFG: every run stops after \"Reading Recvzip Config...\"",
            correct);
  } else if (LooksLikeHostPath(tried)) {
    const std::string dos = fs::is_regular_file(tried, error) ? DosOfHost(tried) : "";
    Problem("RECVZIP",
            tried + " is a host path where a DOS path is expected: it is read as " +
                node.ConfigPath + ", which is not there",
            dos.empty() ? "give the DOS path of the file, on a mapped drive"
                        : "give its DOS path: RECVZIP=" + dos);
  } else if (code != kDosOk) {
    ProblemOfUnresolved("RECVZIP", tried, code, correct);
  } else {
    Problem("RECVZIP",
            tried + ": no such file (tried as " + node.ConfigPath +
                "): every run stops after \"Reading Recvzip Config...\"",
            correct);
  }
  return false;
}

bool CheckConfigLines(Node& node) {
  std::string bytes;
  int code = 0;
  if (!ReadDosFile(ConfigPathTried(), bytes, code)) {
    Problem(node.ConfigPath, "cannot be read (" + ErrorText(code) + ")",
            "make it readable for the user the runs run as");
    return false;
  }
  int bareLf = 0;
  const int lines = CrLfLines(bytes, bareLf);
  if (bareLf > 0) {
    Problem(node.ConfigPath,
            "line " + std::to_string(bareLf) +
                " ends in LF alone: the relay lookup reads an LF-only file as one line",
            "end every line in CR LF (unix2dos " + node.ConfigPath + ", or relaynet node)");
    return false;
  }
  const int block = ConfigBlockNumber();
  const std::string number = NetworkNumberText();
  const std::string netText =
      number.empty() ? std::string("WWIV_NET is not set: block 0") : "WWIV_NET=" + number;
  const int needed = 5 * block + 5;
  if (lines < needed) {
    Problem(node.ConfigPath,
            netText + ", lines " + std::to_string(5 * block + 1) + " to " + std::to_string(needed) +
                ", but the file has " + std::to_string(lines) + " lines",
            "set WWIV_NET to the number of a network the file holds, or add its block");
    return false;
  }
  std::string error;
  if (!ReadConfigBlock(node.Block, error)) {
    Problem(node.ConfigPath, error, "correct line 1 of the block: this node's number");
    return false;
  }
  node.HaveBlock = true;
  Ok(node.ConfigPath, std::to_string(lines) + " lines ending in CR LF; " + netText + ": node " +
                          std::to_string(node.Block.ThisNode) + " of " + node.Block.NetworkName);
  return true;
}

// A directory of the configuration: there, on a mapped drive, writable, and with room when
// files are joined or received in it. Gives its host path when it is there.
bool CheckDirectory(const std::string& label, const std::string& dosDir, const std::string& where,
                    bool needsRoom, std::string& hostOut) {
  const std::string subject = label + " " + dosDir;
  const std::string correct = "make the directory, or correct " + where;
  if (dosDir.empty()) {
    Problem(label, where + " is empty", "give the directory on that line");
    return false;
  }
  std::string host;
  const int code = HostOf(WithoutClosingBackslash(dosDir), host);
  if (code != kDosOk) {
    ProblemOfUnresolved(subject + " (" + where + ")", dosDir, code, correct);
    return false;
  }
  std::error_code error;
  if (!fs::is_directory(host, error)) {
    Problem(subject + " (" + where + ")", "does not exist (host " + host + ")", correct);
    return false;
  }
  hostOut = host;
  if (!DosHostDirWritable(host.c_str())) {
    Problem(subject, "not writable for this user (host " + host + ")",
            "give the user the runs run as write permission on it");
    return false;
  }
  const fs::space_info space = fs::space(host, error);
  const int64_t available = error ? -1 : static_cast<int64_t>(space.available);
  const std::string room =
      available < 0 ? std::string("free space unknown") : std::to_string(available) + " bytes free";
  if (needsRoom && available >= 0 && available < kRoomNeeded) {
    Problem(subject,
            "only " + room + ": a whole file takes up to " + std::to_string(kLargestFile) +
                " bytes and its parts as many again",
            "free at least " + std::to_string(kRoomNeeded) + " bytes on its file system");
    return false;
  }
  Ok(subject, "there (host " + host + "), writable, " + room);
  return true;
}

void CheckNsvLength(const Node& node) {
  if (static_cast<int>(node.Block.NsvDir.size()) > Text<30>::kCapacity) {
    Problem("NSV directory " + node.Block.NsvDir,
            "longer than 29 characters and the closing backslash: every run stops with "
            "\"Relay directory too long\"",
            "map a drive nearer the directory (PARLOWEN_DRIVES) and give its shorter DOS path "
            "on " +
                BlockWhere(4, node));
  }
}

// ---- BINKP.CFG ----

void CheckBusyFlags(const std::string& outboundHost) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  int flags = 0;
  for (fs::recursive_directory_iterator it(outboundHost, error), end; !error && it != end;
       it.increment(error)) {
    if (it.depth() > 1 || !it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bsy") != 0) continue;
    ++flags;
    const auto age = now - fs::last_write_time(it->path(), error);
    if (error) continue;
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
    if (age > kStaleBusyFlag) {
      Problem(it->path().string(),
              "a busy flag " + std::to_string(hours) +
                  " hours old, older than any session: neither binkd nor recvzip.exe works on "
                  "that node's lists while it is there",
              "remove it once no binkd runs (or set binkd's kill-old-bsy)");
    } else {
      Ok(it->path().string(), "a busy flag of a session running now");
    }
  }
  if (flags == 0) Ok("busy flags", "none in " + outboundHost);
}

// The files that the flow files of the outbound (and of its point and zone outbounds) still
// list to be sent, as host paths.
std::set<std::string> ListedToSend(const std::string& outboundHost) {
  std::set<std::string> listed;
  std::error_code error;
  for (fs::recursive_directory_iterator it(outboundHost, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it.depth() > 1 || !it->is_regular_file(error) || name.size() < 4 ||
        name.compare(name.size() - 2, 2, "lo") != 0 || name[name.size() - 4] != '.') {
      continue;
    }
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A line that binkd has marked sent begins with '~'; '^', '#' and '-' say what to do with
      // the file after sending.
      if (line.empty() || line[0] == '~') continue;
      if (line[0] == '^' || line[0] == '#' || line[0] == '-') line.erase(0, 1);
      listed.insert(line);
    }
  }
  return listed;
}

// The spool holds a copy of each file queued for binkd until binkd has sent it; a copy that no
// flow file lists was left by a recvzip.exe run stopped before it listed it, and nothing sends
// or removes it.
void CheckSpool(const Node& node, const std::string& outboundHost) {
  std::string spoolHost;
  if (HostOf(node.Block.NetworkDir + "SPOOL", spoolHost) != kDosOk) return;
  const std::set<std::string> listed = ListedToSend(outboundHost);
  std::error_code error;
  int waiting = 0;
  int strays = 0;
  for (fs::recursive_directory_iterator it(spoolHost, error), end; !error && it != end;
       it.increment(error)) {
    if (it.depth() != 1 || !it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // a copy being written
    if (listed.count(it->path().string()) != 0) {
      ++waiting;
      continue;
    }
    ++strays;
    const std::string to = it->path().parent_path().filename().string();
    Problem(it->path().string(),
            "a copy in the spool that no flow file lists (left by a recvzip.exe run that was "
            "stopped before it listed it): nothing sends or removes it",
            "remove it, unless a recvzip.exe runs now; if node " + to +
                " lacks that file, send it again (parlowen-resend)");
  }
  if (strays == 0)
    Ok("spool " + spoolHost, std::to_string(waiting) + " copy(ies) waiting for binkd");
}

void CheckBinkp(const Node& node) {
  const Joined networkDir = node.Block.NetworkDir.c_str();
  if (!BinkpConfigPresent(networkDir)) {
    Ok("BINKP.CFG", "none in " + node.Block.NetworkDir + ": the simulated network carries files");
    return;
  }
  const std::string path = BinkpConfigPath(networkDir).CStr();
  static BinkpConfig config;
  Joined error;
  if (!ReadBinkpConfig(networkDir, config, error)) {
    Problem(path, error.CStr(), "correct that line (see recvzip.exe(1))");
    return;
  }
  Ok(path, "address " + std::string(FtnAddressText(config.Self).CStr()) + ", outbound " +
               config.Outbound.CStr());
  std::string outboundHost;
  if (CheckDirectory("outbound", config.Outbound.CStr(), "the outbound line of " + path, false,
                     outboundHost)) {
    CheckBusyFlags(outboundHost);
    CheckSpool(node, outboundHost);
  }
  if (config.RouteCount == 0) {
    Problem(path, "no node line: -s and -p to any node fail",
            "add a line \"node NUMBER ZONE:NET/NODE\" for each node files go to");
    return;
  }
  std::string routes;
  for (int i = 0; i < config.RouteCount; ++i) {
    routes += (i == 0 ? "" : ", ") + std::to_string(config.Routes[i].Number) + " (" +
              FtnAddressText(config.Routes[i].Address).CStr() + ")";
  }
  Ok(path, std::to_string(config.RouteCount) + " node line(s): " + routes);
}

// ---- Staged transfers ----

// The first lines of a file, CR LF or LF taken off.
std::vector<std::string> FirstLines(const std::string& dosPath, int count) {
  std::string bytes;
  int code = 0;
  std::vector<std::string> lines;
  if (!ReadDosFile(dosPath, bytes, code)) return lines;
  std::istringstream in(bytes);
  std::string line;
  while (static_cast<int>(lines.size()) < count && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string BaseName(const char* entryName) {
  std::string name = entryName;
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void CheckRecordsHere(const Node& node) {
  DosSearchRec entry;
  const std::string pattern = std::string("*") + kRecordExtension;
  for (int found = DosFindFirst(pattern.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string base = BaseName(entry.Name);
    StagedRecord record;
    if (!ReadStagedRecord(Joined(entry.Name), record)) {
      Problem(entry.Name, "not a whole record of a staged transfer: -r takes no step with it",
              "remove it when no transfer of " + base + " is staged here");
      continue;
    }
    const std::string subject = std::string(entry.Name) + " (staged transfer of " +
                                record.NameLine.CStr() + " to node " + record.Node.CStr() + ")";
    if (!DosSameDirectory(record.NsvDir.CStr(), node.Block.NsvDir.c_str())) {
      Problem(subject,
              std::string("set up with the NSV directory ") + record.NsvDir.CStr() +
                  ", but this environment's is " + node.Block.NsvDir,
              "run with the RECVZIP and WWIV_NET of the set-up");
      continue;
    }
    const std::string header = node.Block.NsvDir + base + kHeaderExtension;
    const std::vector<std::string> lines = FirstLines(header, 1);
    if (lines.empty() || lines[0] != kStagedMark) {
      Problem(subject, "its staged header " + header + " is not there: -r does nothing with it",
              "remove " + std::string(entry.Name) + ", or stage the file again with -p");
      continue;
    }
    Ok(subject, "its staged header " + header + " is there");
  }
}

// What a set-up stopped midway leaves (a staged header not yet in place, NAME.$$$ in the NSV
// directory, and parts beside the file with no record of a transfer), and parts a stopped
// whole send left beside its file: no run uses or removes them, and a new send of that file
// names them in its way.
void CheckLeftByStoppedSends(const Node& node) {
  DosSearchRec entry;
  const std::string unfinished = node.Block.NsvDir + "*.$$$";
  for (int found = DosFindFirst(unfinished.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::vector<std::string> lines = FirstLines(node.Block.NsvDir + entry.Name, 2);
    if (lines.empty() || lines[0] != kStagedMark) continue;
    const std::string file = lines.size() > 1 ? lines[1] : BaseName(entry.Name);
    Problem(node.Block.NsvDir + entry.Name,
            "the staged header of a set-up of " + file + " that was stopped before it was in place",
            "stage " + file + " again with -p (it replaces this file), or delete it");
  }
  const std::string parts = std::string("*") + kPartPattern;
  std::string lastBase;
  for (int found = DosFindFirst(parts.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string base = BaseName(entry.Name);
    if (base == lastBase) continue;
    lastBase = base;
    StagedRecord record;
    if (ReadStagedRecord(Joined((base + kRecordExtension).c_str()), record)) continue;
    Problem(entry.Name,
            "a part file with no staged transfer of " + base +
                " here: left by a send or set-up that was stopped",
            "delete " + base + kPartPattern +
                " unless a send of that file runs now; a new -s or "
                "-p of it refuses them");
  }
}

// Where a staged header's record lies when it is not here: the directories a node's runs are
// likely started in, the one of the relay configuration and the hook's NODE_DIR. Gives the DOS
// directory whose record names the file and this NSV directory, or "".
std::string SetUpDirectory(const Node& node, const HookSettings* hook,
                           const std::string& recordName, const std::string& file) {
  std::vector<std::string> candidates;
  const size_t cut = node.ConfigPath.find_last_of('\\');
  if (cut != std::string::npos) candidates.push_back(node.ConfigPath.substr(0, cut + 1));
  if (hook != nullptr) {
    const auto dir = hook->Values.find("NODE_DIR");
    if (dir != hook->Values.end() && !dir->second.empty()) {
      const std::string dos = DosOfHost(dir->second);
      if (!dos.empty()) candidates.push_back(dos + (dos.back() == '\\' ? "" : "\\"));
    }
  }
  for (const std::string& dir : candidates) {
    StagedRecord record;
    if (ReadStagedRecord(Joined((dir + recordName).c_str()), record) &&
        std::string(record.NameLine.CStr()) == file &&
        DosSameDirectory(record.NsvDir.CStr(), node.Block.NsvDir.c_str())) {
      return WithoutClosingBackslash(dir);
    }
  }
  return "";
}

void CheckStagedHeaders(const Node& node, const HookSettings* hook) {
  DosSearchRec entry;
  const std::string pattern = node.Block.NsvDir + "*" + kHeaderExtension;
  for (int found = DosFindFirst(pattern.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string header = node.Block.NsvDir + entry.Name;
    const std::vector<std::string> lines = FirstLines(header, 2);
    if (lines.empty() || lines[0] != kStagedMark) continue;  // a rejoin header
    const std::string base = BaseName(entry.Name);
    StagedRecord record;
    if (FindStagedRecordOf(Joined(node.Block.NsvDir.c_str()), Text<8>(base.c_str()), record)) {
      continue;  // CheckRecordsHere's
    }
    const std::string file = lines.size() > 1 ? lines[1] : base;
    const std::string recordName = base + kRecordExtension;
    std::string fix = "if this node staged " + file + ", run -r in the directory of " + file +
                      ", where -p was run (it holds " + recordName +
                      " and the parts); if it came from the network, remove it";
    const std::string setUpIn = SetUpDirectory(node, hook, recordName, file);
    if (!setUpIn.empty()) {
      fix = "run -r in " + setUpIn + ", where " + file + " was staged: it holds " + recordName;
    }
    Problem(header,
            "a staged header of " + file + " with no record " + recordName +
                " in the current directory " + CurrentDosDir() + ": -r here leaves it alone",
            fix);
  }
}

// ---- binkd and the hook ----

// Two values of a setting alike for a run: RECVZIP as the DOS path a run in this directory
// makes of it (DOS names have no letter case), the others as they stand.
bool SameSetting(const std::string& key, const std::string& a, const std::string& b) {
  if (key != "RECVZIP" || a.empty() || b.empty()) return a == b;
  return ExpandPath(Joined(a.c_str())) == ExpandPath(Joined(b.c_str()));
}

void CheckHook(const std::string& path, const HookSettings& hook, const Node& node) {
  const std::string subject = "hook settings " + path;
  for (const auto& [number, text] : hook.BadLines) {
    Problem(subject + ", line " + std::to_string(number), "not KEY=VALUE: " + Quoted(text),
            "write it as KEY=VALUE (see parlowen-binkd-hook(1))");
  }
  const auto value = [&](const char* key) -> const std::string* {
    const auto it = hook.Values.find(key);
    return it == hook.Values.end() || it->second.empty() ? nullptr : &it->second;
  };
  struct Required {
    const char* Key;
    const char* What;
  };
  for (const Required& required :
       {Required{"PARLOWEN_BIN", "the directory of parlowen's programs"},
        Required{"NODE_DIR", "the directory where -r runs"}, Required{"INBOUND", "binkd's inbound"},
        Required{"LOG", "the hook's log file"}}) {
    if (value(required.Key) == nullptr) {
      Problem(subject, std::string("no ") + required.Key + ": the hook stops before it runs -r",
              std::string("add ") + required.Key + "=" + required.What);
    }
  }
  std::error_code error;
  if (const std::string* bin = value("PARLOWEN_BIN")) {
    for (const char* program : {"parlowen", "doscmd", "recvzip.exe", "split.exe"}) {
      if (!fs::is_regular_file(*bin + "/" + program, error)) {
        Problem(subject + ": PARLOWEN_BIN", *bin + " holds no " + program,
                "give the directory parlowen and its programs are installed in");
      }
    }
  }
  if (const std::string* dir = value("NODE_DIR")) {
    if (!fs::is_directory(*dir, error)) {
      Problem(subject + ": NODE_DIR", *dir + " does not exist", "give the node's directory");
    } else if (!SameHostPlace(*dir, fs::current_path(error).string())) {
      Problem(subject + ": NODE_DIR",
              "the hook runs -r in " + *dir + ", but this check runs in " +
                  fs::current_path(error).string(),
              "run parlowen-check in " + *dir);
    } else {
      Ok(subject + ": NODE_DIR", *dir + ", the current directory");
    }
  }
  if (const std::string* inbound = value("INBOUND")) {
    if (!fs::is_directory(*inbound, error)) {
      Problem(subject + ": INBOUND", *inbound + " does not exist",
              "give binkd's inbound directory (its inbound line)");
    } else if (node.NsvThere && SameHostPlace(*inbound, node.NsvHost)) {
      Problem(subject + ": INBOUND", *inbound + " is the NSV directory",
              "give binkd an inbound of its own, never the NSV directory");
    } else {
      Ok(subject + ": INBOUND", *inbound);
    }
  }
  // The hook's runs have the settings' environment: the checks above are of this one.
  struct Same {
    const char* Key;
    const char* Absent;
  };
  for (const Same& same :
       {Same{"RECVZIP", ""}, Same{"WWIV_NET", "0"}, Same{"PARLOWEN_DRIVES", ""}}) {
    const auto it = hook.Values.find(same.Key);
    std::string theirs = it == hook.Values.end() ? "" : it->second;
    std::string ours = EnvironmentValue(same.Key).CStr();
    if (theirs.empty()) theirs = same.Absent;
    if (ours.empty()) ours = same.Absent;
    if (!SameSetting(same.Key, theirs, ours)) {
      Problem(subject + ": " + same.Key,
              "the hook's runs use " + Quoted(theirs) + ", this environment " + Quoted(ours) +
                  ": the checks above are not of the hook's runs",
              std::string("run parlowen-check with ") + same.Key + "=" + theirs +
                  ", or correct the settings");
    }
  }
}

void CheckBinkdAgainstHook(const std::string& binkdPath, const BinkdConfig& binkd,
                           const std::string& hookPath, const HookSettings* hook,
                           const Node& node) {
  std::error_code error;
  if (binkd.Inbound.empty()) {
    Problem(binkdPath, "no inbound line", "add \"inbound DIR\", the hook's INBOUND");
  } else if (node.NsvThere && SameHostPlace(binkd.Inbound, node.NsvHost)) {
    Problem(binkdPath + ", line " + std::to_string(binkd.InboundLine),
            "the inbound " + binkd.Inbound + " is the NSV directory",
            "give binkd an inbound of its own; the hook moves arrivals into NSV");
  } else if (hook != nullptr) {
    const auto it = hook->Values.find("INBOUND");
    if (it != hook->Values.end() && !it->second.empty() &&
        !SameHostPlace(binkd.Inbound, it->second)) {
      Problem(binkdPath + ", line " + std::to_string(binkd.InboundLine),
              "binkd's inbound " + binkd.Inbound + " is not the hook's INBOUND " + it->second +
                  ": what binkd receives is never moved into NSV",
              "make them the same directory");
    } else if (it != hook->Values.end() && !it->second.empty()) {
      Ok(binkdPath + ", line " + std::to_string(binkd.InboundLine),
         "inbound " + binkd.Inbound + ", the hook's INBOUND");
    }
  }
  if (!binkd.NonsecureInbound.empty() && !binkd.Inbound.empty() &&
      !SameHostPlace(binkd.NonsecureInbound, binkd.Inbound)) {
    Problem(binkdPath + ", line " + std::to_string(binkd.NonsecureLine),
            "inbound-nonsecure " + binkd.NonsecureInbound + " is not the inbound " + binkd.Inbound +
                ": the hook moves in only what arrives in one",
            "give both lines the same directory");
  }
  if (binkd.HookRuns.empty()) {
    Problem(binkdPath, "no exec line runs parlowen-binkd-hook: nothing is moved in after a session",
            "add exec \"/usr/bin/parlowen-binkd-hook SETTINGS\" *");
    return;
  }
  for (const BinkdExec& run : binkd.HookRuns) {
    const std::string where = binkdPath + ", line " + std::to_string(run.Line);
    if (!fs::is_regular_file(run.Hook, error) || !Executable(run.Hook)) {
      Problem(where, "the hook " + run.Hook + " is not there or not executable",
              "give the hook's full path (installed beside parlowen)");
    }
    if (run.Settings.empty()) {
      Problem(where, "the exec line gives the hook no settings file",
              "add the node's settings file after the hook's path");
    } else if (!hookPath.empty() && !SameHostPlace(run.Settings, hookPath)) {
      Problem(where, "the exec line runs the hook with " + run.Settings + ", not with " + hookPath,
              "give the exec line the settings file of this node");
    } else {
      Ok(where, "exec runs " + run.Hook + " " + run.Settings);
    }
  }
}

// binkd's configuration and the hook's settings as the options give them; the settings file
// of binkd's exec line when --hook is not given.
struct NodeFiles {
  std::string BinkdPath;
  bool HaveBinkd = false;
  BinkdConfig Binkd;
  std::string HookPath;
  bool HaveHook = false;
  HookSettings Hook;
};

NodeFiles ReadNodeFiles(const Options& options) {
  NodeFiles files;
  files.BinkdPath = options.Binkd;
  files.HookPath = options.Hook;
  std::string text;
  if (!files.BinkdPath.empty() && ReadHostFile(files.BinkdPath, text)) {
    files.Binkd = ParseBinkdConfig(text);
    files.HaveBinkd = true;
    if (files.HookPath.empty() && !files.Binkd.HookRuns.empty()) {
      files.HookPath = files.Binkd.HookRuns[0].Settings;
    }
  }
  if (!files.HookPath.empty() && ReadHostFile(files.HookPath, text)) {
    files.Hook = ParseHookSettings(text);
    files.HaveHook = true;
  }
  return files;
}

void CheckBinkdAndHook(const NodeFiles& files, const Node& node) {
  if (!files.BinkdPath.empty() && !files.HaveBinkd) {
    Problem(files.BinkdPath, "cannot be read", "give the path of binkd's configuration");
  }
  if (!files.HookPath.empty() && !files.HaveHook) {
    Problem("hook settings " + files.HookPath, "cannot be read",
            "give the path of the hook's settings file");
  }
  if (files.HaveHook) CheckHook(files.HookPath, files.Hook, node);
  if (files.HaveBinkd) {
    CheckBinkdAgainstHook(files.BinkdPath, files.Binkd, files.HookPath,
                          files.HaveHook ? &files.Hook : nullptr, node);
  }
}

// ---- The whole ----

void CheckNode(const Options& options) {
  const NodeFiles files = ReadNodeFiles(options);
  CheckDriveMap();
  CheckComspec();
  CheckProgram("Recvzip", "RECVZIP.COM, .EXE or .BAT");
  CheckProgram("Split", "SPLIT.COM, .EXE or .BAT");
  Node node;
  if (FindConfigFile(node) && CheckConfigLines(node)) {
    CheckNsvLength(node);
    node.NsvThere =
        CheckDirectory("NSV directory", node.Block.NsvDir, BlockWhere(4, node), true, node.NsvHost);
    std::string host;
    CheckDirectory("mail directory", node.Block.MailDir, BlockWhere(5, node), true, host);
    if (CheckDirectory("network directory", node.Block.NetworkDir, BlockWhere(3, node), false,
                       host)) {
      CheckBinkp(node);
    }
  }
  if (node.NsvThere && static_cast<int>(node.Block.NsvDir.size()) <= Text<30>::kCapacity) {
    CheckRecordsHere(node);
    CheckLeftByStoppedSends(node);
    // The hook's NODE_DIR tells where a staged header's record may be.
    CheckStagedHeaders(node, files.HaveHook ? &files.Hook : nullptr);
  }
  CheckBinkdAndHook(files, node);
}

std::string Word(int n) {
  char buffer[kDosPathMax + 1];
  DosParamStr(n, buffer, sizeof buffer);
  return buffer;
}

[[noreturn]] void Refuse(const std::string& line) {
  ConsoleLine(Joined((std::string(kProgram) + ": " + line).c_str()));
  ConsoleLine(Joined("Try 'parlowen-check --help' for more information."));
  DosExit(2);
}

void Write(const char* text) {
  if (DosStdoutWrite(text, static_cast<int>(std::char_traits<char>::length(text))) != kDosOk) {
    DosExit(1);
  }
}

Options TakeOptions() {
  Options options;
  const int count = DosParamCount();
  for (int n = 1; n <= count; ++n) {
    const std::string word = Word(n);
    if (word == "--help") {
      Write(kHelp);
      DosExit(0);
    } else if (word == "--version") {
      Write(kVersion);
      DosExit(0);
    } else if (word == "-q" || word == "--quiet") {
      options.Quiet = true;
    } else if (word == "--binkd" || word == "--hook") {
      if (n == count) Refuse("option '" + word + "' requires an argument");
      (word == "--binkd" ? options.Binkd : options.Hook) = Word(++n);
    } else if (!word.empty() && word[0] == '-') {
      Refuse("unknown option '" + word + "'");
    } else {
      Refuse("takes no words but options: '" + word + "'");
    }
  }
  return options;
}

}  // namespace

bool IsCommandInterpreterName(const std::string& comspec) {
  std::string name = LastComponent(comspec);
  for (char& c : name) c = static_cast<char>(DosUpper(c));
  for (const char* known : {"DOSCMD", "DOSCMD.EXE", "CMD.EXE", "CMD"}) {
    if (name == known) return true;
  }
  return false;
}

int CheckMain() {
  const Options options = TakeOptions();
  gFindings.Quiet = options.Quiet;
  CheckNode(options);
  if (!options.Quiet) {
    Out(gFindings.Problems == 0 ? std::string("parlowen-check: no problems: a run can work")
                                : "parlowen-check: " + std::to_string(gFindings.Problems) +
                                      (gFindings.Problems == 1 ? " problem" : " problems") +
                                      ": a run cannot work until it is fixed");
  }
  return gFindings.Problems == 0 ? 0 : 1;
}
