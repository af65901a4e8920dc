/*
 * Checks what a run needs of the host before any transfer: the drive map, COMSPEC and the programs
 * started through the interpreter. Findings go out through Ok and Problem, and nothing is returned
 * to the caller. CheckComspec goes from the cheapest question to the most particular and stops at
 * the first that fails, so one mistake gives one line and later steps can rely on earlier ones.
 */
#include "check/host_checks.h"

#include <filesystem>
#include <system_error>

#include "check/host_paths.h"
#include "check/report.h"
#include "core/environment.h"
#include "doscmd/program_lookup.h"
#include "platform/dos.h"
#include "relay/run_command.h"

namespace fs = std::filesystem;

namespace {

// The colon is a separator too, so "C:CMD.EXE" gives "CMD.EXE".
std::string LastComponent(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

#ifndef _WIN32
// doscmd of this installation: beside this program, as every program of Parlowen is installed
// ("" when it is not there).
std::string DoscmdBesideThisProgram() {
  // On Linux this link names the running binary itself, however it was started; when it cannot be
  // read, the fix is given without a path.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const fs::path doscmd = self.parent_path() / "doscmd";
  return fs::is_regular_file(doscmd, error) ? doscmd.string() : "";
}
#endif

std::string InterpreterFix() {
#ifdef _WIN32
  return "set COMSPEC to cmd.exe (COMSPEC=C:\\Windows\\System32\\cmd.exe)";
#else
  const std::string beside = DoscmdBesideThisProgram();
  if (beside.empty()) return "set COMSPEC to the host path of doscmd, installed beside parlowen";
  return "set COMSPEC to the host path of doscmd, installed beside parlowen: COMSPEC=" + beside;
#endif
}

}  // namespace

void CheckDriveMap() {
  // The start-up has refused a malformed map and a current directory on no mapped drive.
  Ok("drive map", DrivesText() + "; the current directory is " + CurrentDosDir());
}

void CheckComspec() {
  const std::string comspec = EnvironmentValue("COMSPEC").CStr();
  if (comspec.empty()) {
    Problem("COMSPEC", "not set: every run stops with \"Fatal File Not Found Error!\"",
            InterpreterFix());
    return;
  }
  if (static_cast<int>(comspec.size()) > kInterpreterPathMax) {
    Problem("COMSPEC",
            comspec + " is longer than the " + std::to_string(kInterpreterPathMax) +
                " characters a run keeps of it",
            "install doscmd under a shorter path, or map a drive to its directory");
    return;
  }
  // A leading '/' marks a host path, used as it stands; anything else is a DOS path that HostOf
  // turns into a host path through the drive map. The tests of the file below use host, the
  // messages show comspec.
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
  // Existing and being executable is not enough: /bin/sh would get this far and be refused here by
  // its name.
  if (!IsCommandInterpreterName(comspec)) {
    Problem("COMSPEC",
            comspec + " is not a DOS command interpreter: it will not run \"/c Recvzip ...\"",
            InterpreterFix());
    return;
  }
  Ok("COMSPEC", comspec + ", the command interpreter (not run by this check)");
}

// The search is doscmd's own, so this check and the interpreter cannot drift apart. PATH is read
// here only to word the problem.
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

// The whole last component must match: "/usr/bin/doscmd" becomes "DOSCMD" and passes, "mycmd.exe"
// does not.
bool IsCommandInterpreterName(const std::string& comspec) {
  std::string name = LastComponent(comspec);
  for (char& c : name) c = static_cast<char>(DosUpper(c));
  for (const char* known : {"DOSCMD", "DOSCMD.EXE", "CMD.EXE", "CMD"}) {
    if (name == known) return true;
  }
  return false;
}
