// Running a program and waiting for it, and finding a program by DOS rules (.COM, .EXE, .BAT),
// over Win32. A program gets one command line, as DOS starts the command interpreter: its own
// name, a blank, and its arguments joined with blanks, byte for byte (no quoting is added).
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

constexpr int kCommandLineMax = 32767;  // the longest command line Windows takes
char gCommandLine[kCommandLineMax + 1];

// The host path of the program: a DOS path of an existing file that is not a directory.
int ProgramHostPath(const char* program, char* host, int cap) {
  if (DosHostPath(program, host, cap) != kDosOk || IsNullDevice(host)) return kDosFileNotFound;
  DWORD attributes = HostAttributes(host);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kDosFileNotFound;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kDosAccessDenied;
  return kDosOk;
}

// The program as given, a blank, and each argument after a blank: false when too long.
bool BuildCommandLine(const char* program, int argCount, const char* const* args) {
  int length = 0;
  auto append = [&length](const char* text) {
    int add = static_cast<int>(std::strlen(text));
    if (length + add > kCommandLineMax) return false;
    std::memcpy(gCommandLine + length, text, static_cast<size_t>(add));
    length += add;
    return true;
  };
  if (!append(program)) return false;
  for (int i = 0; i < argCount; ++i) {
    if (!append(" ") || !append(args[i])) return false;
  }
  gCommandLine[length] = '\0';
  return true;
}

int StartFailure(DWORD error) {
  return dosshared::StartFailureCode(
      error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND,
      error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY);
}

// A standard handle for the child: the DOS handle when one is given, else this process's own.
// It is made inheritable for the start; was tells how it stood before.
HANDLE ChildStream(DWORD which, int handle, DWORD& was) {
  HANDLE stream = handle != kNoHandle ? HandleOf(handle) : GetStdHandle(which);
  was = 0;
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE && GetHandleInformation(stream, &was)) {
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return stream;
}

void RestoreStream(HANDLE stream, DWORD was) {
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, was & HANDLE_FLAG_INHERIT);
  }
}

}  // namespace

int DosExec(const char* program, int argCount, const char* const* args, int stdinHandle,
            int stdoutHandle, int& exitStatus) {
  exitStatus = 0;
  if (program == nullptr || program[0] == '\0') return kDosFileNotFound;
  char host[kHostPathMax];
  int result = ProgramHostPath(program, host, sizeof host);
  if (result != kDosOk) return result;
  if (argCount < 0 || !BuildCommandLine(program, argCount, args)) return kDosNotEnoughMemory;
  if ((stdinHandle != kNoHandle && HandleOf(stdinHandle) == INVALID_HANDLE_VALUE) ||
      (stdoutHandle != kNoHandle && HandleOf(stdoutHandle) == INVALID_HANDLE_VALUE)) {
    return kDosInvalidHandle;
  }

  DWORD inWas, outWas, errWas;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ChildStream(STD_INPUT_HANDLE, stdinHandle, inWas);
  startup.hStdOutput = ChildStream(STD_OUTPUT_HANDLE, stdoutHandle, outWas);
  startup.hStdError = ChildStream(STD_ERROR_HANDLE, kNoHandle, errWas);
  PROCESS_INFORMATION child = {};
  BOOL started = CreateProcessA(host, gCommandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &child);
  DWORD startError = GetLastError();
  RestoreStream(startup.hStdError, errWas);
  RestoreStream(startup.hStdOutput, outWas);
  RestoreStream(startup.hStdInput, inWas);
  if (!started) return StartFailure(startError);

  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 255;
  if (!GetExitCodeProcess(child.hProcess, &code)) code = 255;
  CloseHandle(child.hProcess);
  exitStatus = static_cast<int>(code);
  return kDosOk;
}

int DosExecKeepingErrors(const char* program, int argCount, const char* const* args,
                         int& exitStatus, char* errorsOut, int cap) {
  // The program writes to the console's standard error directly: nothing is kept here.
  if (cap > 0) errorsOut[0] = '\0';
  return DosExec(program, argCount, args, kNoHandle, kNoHandle, exitStatus);
}

bool DosFindProgramInHostDir(const char* hostDir, const char* name, char* hostOut, int cap) {
  if (std::strpbrk(name, "/\\:") != nullptr) return false;
  int dirLength = static_cast<int>(std::strlen(hostDir));
  while (dirLength > 0 && (hostDir[dirLength - 1] == '\\' || hostDir[dirLength - 1] == '/')) {
    --dirLength;
  }
  for (int i = 0; i < dosshared::kProgramExtensions; ++i) {
    char candidate[MAX_PATH + 1];
    if (!dosshared::ProgramFileName(name, i, candidate, sizeof candidate)) continue;
    int nameLength = static_cast<int>(std::strlen(candidate));
    if (dirLength + 1 + nameLength >= cap || dirLength + 2 + nameLength >= MAX_PATH) return false;
    char host[MAX_PATH + 1];
    std::memcpy(host, hostDir, static_cast<size_t>(dirLength));
    host[dirLength] = '\\';
    std::memcpy(host + dirLength + 1, candidate, static_cast<size_t>(nameLength) + 1);
    DWORD attributes = HostAttributes(host);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    std::strcpy(hostOut, host);
    return true;
  }
  return false;
}
