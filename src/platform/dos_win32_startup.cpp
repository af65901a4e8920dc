// Start and end of the program (the command line is taken for dos_command_line.cpp), the
// environment and the date, over Win32.
#include <stdlib.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

// The command line past the program's name, which Windows puts first: up to the closing quote
// when it starts with one, else up to the first blank or tab.
const char* TailOfCommandLine(const char* line) {
  const char* p = line;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  return p;
}

}  // namespace

void DosStartUp(int argc, char** argv) {
  // The program's own arguments are read from the command line itself, as DOS hands it over:
  // the C run-time's argument vector has had its quotes taken out.
  if (argv == __argv) {
    dosshared::TakeCommandTail(TailOfCommandLine(GetCommandLineA()));
  } else {
    dosshared::TakeArguments(argc, argv);
  }
  char cwd[MAX_PATH + 1];
  DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
  if (length == 0 || length >= sizeof cwd || cwd[1] != ':') {
    static const char kMessage[] = "The current directory lies on no drive letter\r\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof kMessage - 1, &written, nullptr);
    ExitProcess(1);
  }
  InstallBreakHandler();
}

void DosExit(int status) {
  dosshared::RunAtExit(status);
  ReleaseDirectoryLock();
  ExitProcess(static_cast<UINT>(status));
}

int DosEnvCount() {
  int count = 0;
  while (_environ != nullptr && _environ[count] != nullptr) ++count;
  return count;
}

// Windows keeps a variable's name in any case ("ComSpec") and matches names without regard to
// it; DOS keeps names in capitals. Each entry is handed over with its name in capitals, in one
// buffer that the next call reuses.
const char* DosEnvString(int index) {
  static char entry[32768];
  if (index < 0 || index >= DosEnvCount()) return "";
  const char* given = _environ[index];
  size_t length = std::strlen(given);
  if (length >= sizeof entry) length = sizeof entry - 1;
  std::memcpy(entry, given, length);
  entry[length] = '\0';
  // The name ends at the first '=' past the first character ("=C:=C:\BBS" names a drive).
  for (size_t i = 0; i < length && (i == 0 || entry[i] != '='); ++i) entry[i] = DosUpper(entry[i]);
  return entry;
}

namespace {

SYSTEMTIME LocalNow() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return local;
}

}  // namespace

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day) {
  const SYSTEMTIME local = LocalNow();
  year = static_cast<uint16_t>(local.wYear);
  month = static_cast<uint8_t>(local.wMonth);
  day = static_cast<uint8_t>(local.wDay);
}

void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second) {
  const SYSTEMTIME local = LocalNow();
  hour = static_cast<uint8_t>(local.wHour);
  minute = static_cast<uint8_t>(local.wMinute);
  second = static_cast<uint8_t>(local.wSecond);
}

void DosPause(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}
