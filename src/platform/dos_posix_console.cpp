// The console (standard error) and the keyboard break.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

namespace {

// The handler only stores this flag, which is async-signal-safe; nothing here clears it, so a
// break stays pending until the next console write acts on it.
volatile sig_atomic_t gBreakPending = 0;

void OnBreak(int) {
  gBreakPending = 1;
}

}  // namespace

namespace dosposix {

void InstallBreakHandler() {
  struct sigaction action = {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  // Lets restartable calls such as a blocking read resume after the signal instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool BreakPending() {
  return gBreakPending != 0;
}

}  // namespace dosposix

int DosConsoleWrite(const char* buf, int count) {
  // A pending break is served before buf, whose text is then dropped.
  if (gBreakPending) {
    static const char kBreak[] = "^C\r\n";
    WriteAll(2, kBreak, sizeof kBreak - 1);
    DosExit(255);
  }
  return WriteAll(2, buf, count);
}

int DosConsoleClear() {
  // Redirected to a file or pipe, the output must not receive escape bytes.
  if (!isatty(2)) return kDosOk;
  static const char kClear[] = "\x1b[H\x1b[2J";
  return WriteAll(2, kClear, sizeof kClear - 1);
}
