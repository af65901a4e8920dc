// The console (the standard error handle), the keyboard break and standard output, over Win32.
#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;

namespace {

volatile LONG gBreakPending = 0;

// Ctrl+C and Ctrl+Break only mark a break for the next console write; the program goes on.
BOOL WINAPI OnBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&gBreakPending, 1);
  return TRUE;
}

int WriteAll(DWORD which, const char* buf, int count) {
  HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
  int done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!WriteFile(out, buf + done, static_cast<DWORD>(count - done), &written, nullptr)) {
      return DosErrorFromWin32(GetLastError(), HostOp::kWrite);
    }
    if (written == 0) return kDosDiskWriteError;
    done += static_cast<int>(written);
  }
  return kDosOk;
}

}  // namespace

namespace doswin32 {

void InstallBreakHandler() {
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

bool BreakPending() {
  return InterlockedCompareExchange(&gBreakPending, 0, 0) != 0;
}

}  // namespace doswin32

int DosConsoleWrite(const char* buf, int count) {
  if (InterlockedCompareExchange(&gBreakPending, 0, 0) != 0) {
    static const char kBreak[] = "^C\r\n";
    WriteAll(STD_ERROR_HANDLE, kBreak, sizeof kBreak - 1);
    DosExit(255);
  }
  return WriteAll(STD_ERROR_HANDLE, buf, count);
}

int DosConsoleClear() {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Only a real console is cleared; a file or a pipe gets nothing.
  if (!GetConsoleScreenBufferInfo(console, &info)) return kDosOk;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD home = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(console, ' ', cells, home, &done);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(console, home);
  return kDosOk;
}

int DosStdoutWrite(const char* buf, int count) {
  return WriteAll(STD_OUTPUT_HANDLE, buf, count);
}
