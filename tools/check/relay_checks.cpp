/*
 * Checks a node's relay configuration in the order a run depends on it, and reports a problem with
 * its fix, or that all is well. FindConfigFile fills in node.ConfigPath, which the later messages
 * quote; CheckConfigLines then fills in node.Block, which the NSV length checks read. So
 * FindConfigFile comes first and the block is used only after CheckConfigLines has given true.
 * CheckDirectory takes its directory from the caller and gives back the host path.
 */
#include "check/relay_checks.h"

#include <filesystem>
#include <system_error>

#include "check/host_paths.h"
#include "check/report.h"
#include "core/environment.h"
#include "core/path_rule.h"
#include "core/transfer_names.h"
#include "platform/dos.h"
#include "platform/dos_host_files.h"
#include "relay/relay_config.h"

namespace fs = std::filesystem;

namespace {

// Enough room in a directory for the largest file a transfer carries, and a margin for the
// headers, the mail and the relay tool's own files.
constexpr int64_t kRoomMargin = 1024 * 1024;
// Sized for one largest file plus the margin of 1048576 bytes.
constexpr int64_t kRoomNeeded = kLargestFile + kRoomMargin;

// The lines a reader taking CR LF as the line end sees; the first line ending in LF alone.
int CrLfLines(const std::string& bytes, int& firstBareLf) {
  int lines = 0;
  firstBareLf = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i > 0 && bytes[i - 1] == '\r') {
      ++lines;
    } else if (firstBareLf == 0) {
      // Until the first bare LF each line ended in CR LF, so the count of those plus one is this
      // line's number.
      firstBareLf = lines + 1;
    }
  }
  // Text after the last LF is a line too, though nothing ends it.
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

// Reads through the DOS services, so the file is found by the same path rules as in a run. On
// failure code holds the DOS error and bytes may hold only part of the file.
bool ReadDosFile(const std::string& dosPath, std::string& bytes, int& code) {
  int handle = kNoHandle;
  code = DosOpenRead(dosPath.c_str(), handle);
  if (code != kDosOk) return false;
  bytes.clear();
  char buffer[4096];
  for (;;) {
    int got = 0;
    code = DosRead(handle, buffer, sizeof buffer, got);
    // No error with nothing read marks the end of the file.
    if (code != kDosOk || got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  const int closed = DosClose(handle);
  // The handle is closed after a failed read as well, and the read's error is kept over the one
  // from closing.
  if (code == kDosOk) code = closed;
  return code == kDosOk;
}

}  // namespace

std::string BlockWhere(int line, const Node& node) {
  return "line " + std::to_string(line) + " of block " + std::to_string(ConfigBlockNumber()) +
         " of " + node.ConfigPath;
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
  // Tested before any lookup: a run keeps only the first kRelayConfigPathMax characters, so
  // finding the full path would say nothing about what the run opens.
  if (static_cast<int>(tried.size()) > kRelayConfigPathMax) {
    Problem("RECVZIP",
            tried + " is longer than the " + std::to_string(kRelayConfigPathMax) +
                " characters a run keeps of it",
            "map a drive nearer the file and give its DOS path");
    return false;
  }
  std::string host;
  const int code = HostOf(tried, host);
  std::error_code error;
  // host is filled only when the code is kDosOk, so the code must be tested first.
  const bool there = code == kDosOk && fs::is_regular_file(host, error);
  if (there) {
    Ok("RECVZIP", named ? tried + " is the relay configuration " + node.ConfigPath
                        : "not set: the relay configuration is Recvzip.CFG in the current "
                          "directory, " +
                              node.ConfigPath);
    return true;
  }
  const bool directory = code == kDosOk && fs::is_directory(host, error);
  // The order of these cases matters. An unset RECVZIP is told apart first, and a host path is
  // recognised before the DOS error is looked at, because reading "/home/x" as a DOS path may fail
  // with an error that hides the real mistake.
  if (!named) {
    Problem(
        "RECVZIP",
        "not set, and the current directory " + CurrentDosDir() + " holds " +
            (directory ? "a directory Recvzip.CFG, not the configuration file" : "no Recvzip.CFG") +
            ": every run stops after \"Reading Recvzip Config...\"",
        correct);
  } else if (directory) {
    Problem("RECVZIP",
            tried +
                " is a directory, not the configuration file: every run stops after "
                "\"Reading Recvzip Config...\"",
            "set RECVZIP to the DOS path of the file, such as " +
                (tried.back() == '\\' ? tried : tried + "\\") + "Recvzip.CFG");
  } else if (LooksLikeHostPath(tried)) {
    // A DOS path is offered only if the file is there on the host and a mapped drive holds it;
    // otherwise the advice stays general.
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

namespace {

// Whether a program of that name is on the host's PATH.
bool OnHostPath(const std::string& name) {
  const std::string path = EnvironmentValue("PATH").CStr();
  std::error_code error;
  // The last entry sets start to size + 1, which ends the loop. For "/usr/bin:/bin", 13 characters
  // long, start goes 0, 9, 14.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // An empty entry is skipped, and an entry that cannot be examined counts as not holding the
    // program.
    if (!dir.empty() && fs::is_regular_file(fs::path(dir) / name, error)) return true;
    start = end + 1;
  }
  return false;
}

// A command that ends every line of the configuration file in CR LF on this host: unix2dos where
// it is installed, else sed, which every host has; both take the file's host path.
std::string CrLfCommand() {
  std::string host;
  // If the path does not resolve, the command shows it as the configuration gives it.
  if (HostOf(ConfigPathTried(), host) != kDosOk) host = ConfigPathTried();
  if (OnHostPath("unix2dos")) return "unix2dos '" + host + "'";
  // The pattern replaces any run of CRs at the line's end with one, so lines already in CR LF do
  // not gain a second CR.
  return "sed -i 's/\\r*$/\\r/' '" + host + "'";
}

}  // namespace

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
  // This comes before the line count is used, because CrLfLines leaves lines ending in a bare LF
  // out of its total.
  if (bareLf > 0) {
    Problem(node.ConfigPath,
            "line " + std::to_string(bareLf) +
                " ends in LF alone: the relay lookup reads an LF-only file as one line",
            "end every line in CR LF: " + CrLfCommand() + " (or relaynet node)");
    return false;
  }
  // A WWIV_NET that is not a number also means block 0, while the message still shows its text as
  // set.
  const int block = ConfigBlockNumber();
  const std::string number = NetworkNumberText();
  const std::string netText =
      number.empty() ? std::string("WWIV_NET is not set: block 0") : "WWIV_NET=" + number;
  const int first = block * kRelayBlockLines + 1;
  const int needed = first + kRelayBlockLines - 1;
  if (lines < needed) {
    Problem(node.ConfigPath,
            netText + ", lines " + std::to_string(first) + " to " + std::to_string(needed) +
                ", but the file has " + std::to_string(lines) + " lines",
            "set WWIV_NET to the number of a network the file holds, or add its block");
    return false;
  }
  std::string error;
  if (!ReadConfigBlock(node.Block, error)) {
    Problem(node.ConfigPath, error, "correct line 1 of the block: this node's number");
    return false;
  }
  // Set only once the block has been read, so later checks can tell real values from the defaults.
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
  // The host path services take a directory without its closing backslash, but the messages keep
  // the path as the configuration has it.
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
  // Given out before the permission and room checks, so a caller has the host path even when the
  // result is false for one of those.
  hostOut = host;
  if (!DosHostDirWritable(host.c_str())) {
    Problem(subject,
            "not writable for this user (host " + host +
                "): a run stops with \"Runtime error 005\" at its first file there",
            "give the user the runs run as write permission on it (on a read-only file system, "
            "mount it writable)");
    return false;
  }
  const fs::space_info space = fs::space(host, error);
  // -1 stands for unknown. Failing to learn the free space is mentioned in the final line but is
  // not a problem in itself.
  const int64_t available = error ? -1 : static_cast<int64_t>(space.available);
  const std::string room =
      available < 0 ? std::string("free space unknown") : std::to_string(available) + " bytes free";
  // Exactly kRoomNeeded bytes free is enough.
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

bool NsvDirWorks(const Node& node) {
  return NsvDirFits(Joined(node.Block.NsvDir.c_str()));
}

void CheckNsvLength(const Node& node) {
  if (!NsvDirWorks(node)) {
    // NsvDir is stored with its closing backslash, which the message counts apart from the other
    // characters.
    Problem("NSV directory " + node.Block.NsvDir,
            "longer than " + std::to_string(kNsvDirMax - 1) +
                " characters and the closing backslash: every run stops with "
                "\"Relay directory too long\"",
            "map a drive nearer the directory (PARLOWEN_DRIVES) and give its shorter DOS path "
            "on " +
                BlockWhere(4, node));
  }
}
