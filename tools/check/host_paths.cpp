/*
 * Translates between DOS paths and host paths for the checks and puts failed translations into
 * words. HostOf passes on the DOS result code, and ProblemOfUnresolved turns that code into a
 * reported problem with its fix, using DriveOf, DrivesText and MapDriveFix for an unmapped drive.
 * The remaining functions answer questions about host files: contents, lines, sameness and execute
 * permission. No state is kept here, but the current drive and the environment are read afresh on
 * each use.
 */
#include "check/host_paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "check/report.h"
#include "core/environment.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

std::string DrivesText() {
#ifdef _WIN32
  return "the drives are Windows' own";
#endif
  const Text<255> map = EnvironmentValue("PARLOWEN_DRIVES");
  // A variable set to nothing is described like one that is not set.
  return map.Empty() ? std::string("PARLOWEN_DRIVES is not set: only C: is mapped, to /")
                     : "PARLOWEN_DRIVES=" + std::string(map.CStr());
}

char DriveOf(const std::string& dosPath) {
  // Upper case makes "d:\n7" and "D:\N7" give the same drive, 'D'.
  if (dosPath.size() >= 2 && dosPath[1] == ':') return DosUpper(dosPath[0]);
  return DosCurrentDrive();
}

std::string DriveName(char drive) {
  return std::string(1, drive) + ":";
}

// On failure host keeps what it held, so the result must be looked at first. Success does not
// prove that the last name exists: FindConfigFile and CheckDirectory test that themselves.
int HostOf(const std::string& dosPath, std::string& host) {
  char buffer[kHostPathMax];
  const int result = DosHostPath(dosPath.c_str(), buffer, sizeof buffer);
  if (result == kDosOk) host = buffer;
  return result;
}

std::string DosOfHost(const std::string& host) {
  char buffer[kDosPathMax + 1];
  std::error_code error;
  // A relative host path is taken from the process's current directory before the drive map is
  // searched.
  const fs::path absolute = fs::absolute(host, error);
  if (error || DosPathFromHost(absolute.string().c_str(), buffer, sizeof buffer) != kDosOk) {
    return "";
  }
  return buffer;
}

std::string CurrentDosDir() {
  char dir[kDosPathMax + 1];
  const char drive = DosCurrentDrive();
  // Without a known directory the result falls back to the root, such as "D:\", instead of reading
  // an unfilled buffer.
  if (!DosCurrentDir(drive, dir, sizeof dir)) dir[0] = '\0';
  return DriveName(drive) + "\\" + dir;
}

// A directory without its closing backslash, as the host path services take it ("D:\" stays).
std::string WithoutClosingBackslash(std::string dir) {
  // "D:\N1\" becomes "D:\N1", while "D:\" and a lone "\" stay, since without the backslash they
  // would no longer name the root.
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
    // For this code the caller's advice is passed over: the cure is a drive mapping, not a
    // corrected path.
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
bool ReadHostFile(const std::string& path, std::string& bytes) {
  // Binary mode keeps CR LF as it stands in the file on Windows too.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

bool SameHostPlace(const std::string& a, const std::string& b) {
  std::error_code error;
  // weakly_canonical resolves links in the part that exists and tidies the rest, so places not yet
  // made can be compared too.
  const fs::path left = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path right = fs::weakly_canonical(b, error);
  if (error) return false;
  std::string l = left.string(), r = right.string();
  while (l.size() > 1 && l.back() == '/') l.pop_back();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return l == r;
}

bool Executable(const std::string& host) {
#ifdef _WIN32
  (void)host;
  return true;
#else
  std::error_code error;
  const fs::perms perms = fs::status(host, error).permissions();
  // The error must be tested along with the bits: a failed status can give perms::unknown, which
  // has all the execute bits set.
  return !error && (perms & (fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_exec)) != fs::perms::none;
#endif
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without LF still counts, but an LF at the very end adds no empty line: "a\r\nb"
    // and "a\r\nb\r\n" both give "a" and "b".
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}
