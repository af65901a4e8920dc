// The parts of the test helpers that need the Windows host: temporary directories with short
// paths and the environment.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/test_support.h"

namespace testsupport {

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length >= sizeof base) throw std::runtime_error("no temporary directory");
  // "PL" and six hexadecimal digits: a valid DOS name, short enough for the NSV directory.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char name[16];
    unsigned value =
        (GetCurrentProcessId() * 7919u + GetTickCount() + attempt * 104729u) & 0xFFFFFF;
    std::snprintf(name, sizeof name, "pl%06x", value);
    std::string path = std::string(base) + name;
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary directory");
}

std::string DosPath(const std::string& hostPath) {
  std::string dos = hostPath;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

void SetEnv(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

void UnsetEnv(const std::string& name) {
  _putenv_s(name.c_str(), "");
}

}  // namespace testsupport
