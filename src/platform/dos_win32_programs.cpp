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

// DosExec with the child's standard error on errorStream, or on this process's own when it is
// nullptr.
int Exec(const char* program, int argCount, const char* const* args, int stdinHandle,
         int stdoutHandle, HANDLE errorStream, int& exitStatus) {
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
  startup.hStdError =
      errorStream != nullptr ? errorStream : ChildStream(STD_ERROR_HANDLE, kNoHandle, errWas);
  PROCESS_INFORMATION child = {};
  BOOL started = CreateProcessA(host, gCommandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &child);
  DWORD startError = GetLastError();
  if (errorStream == nullptr) RestoreStream(startup.hStdError, errWas);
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

// An inheritable file for a program's standard error: a temporary file that goes when it is
// closed (kept), or, where none can be made, the null device; INVALID_HANDLE_VALUE when neither.
HANDLE ErrorsFile(bool& kept) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  char dir[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof dir, dir);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (length > 0 && length < sizeof dir && GetTempFileNameA(dir, "plw", 0, name) != 0) {
    file = CreateFileA(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) DeleteFileA(name);
  }
  kept = file != INVALID_HANDLE_VALUE;
  if (!kept) {
    file = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
  }
  return file;
}

// Keeps the first cap - 1 bytes of what the file holds, and writes all of it to standard error
// when show.
void ShowAndKeep(HANDLE file, char* errorsOut, int cap, bool show) {
  int kept = 0;
  char chunk[4096];
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    if (show && console != nullptr && console != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(console, chunk, got, &written, nullptr);
    }
    for (DWORD i = 0; i < got && kept < cap - 1; ++i) errorsOut[kept++] = chunk[i];
  }
  if (cap > 0) errorsOut[kept] = '\0';
}

}  // namespace

int DosExec(const char* program, int argCount, const char* const* args, int stdinHandle,
            int stdoutHandle, int& exitStatus) {
  return Exec(program, argCount, args, stdinHandle, stdoutHandle, nullptr, exitStatus);
}

int DosExecKeepingErrors(const char* program, int argCount, const char* const* args,
                         int& exitStatus, char* errorsOut, int cap, bool show) {
  if (cap > 0) errorsOut[0] = '\0';
  bool kept = false;
  HANDLE errors = ErrorsFile(kept);
  if (errors == INVALID_HANDLE_VALUE || (!kept && show)) {
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    if (!show) return kDosInvalidHandle;
    return DosExec(program, argCount, args, kNoHandle, kNoHandle, exitStatus);
  }
  const int result = Exec(program, argCount, args, kNoHandle, kNoHandle, errors, exitStatus);
  if (kept) ShowAndKeep(errors, errorsOut, cap, show);
  CloseHandle(errors);
  return result;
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
