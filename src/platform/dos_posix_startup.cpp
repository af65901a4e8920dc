// Start and end of the program (the command line is taken for dos_command_line.cpp), the
// environment and the date.
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

extern char** environ;

using namespace dosposix;

void DosStartUp(int argc, char** argv) {
  dosshared::TakeArguments(argc, argv);
  char message[kHostPathMax + 200];
  if (!LoadDriveMap(message, sizeof message - 2)) {
    std::strcat(message, "\r\n");
    (void)!write(2, message, std::strlen(message));
    _exit(1);
  }
  InstallBreakHandler();
  // A closed pipe on a standard stream is a write error, not the end of the program; so is a
  // write beyond the host's file-size limit (EFBIG), which the writer can then clean up after.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void DosExit(int status) {
  dosshared::RunAtExit(status);
  ReleaseDirectoryLock();
  _exit(status);
}

int DosEnvCount() {
  int count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  return count;
}

const char* DosEnvString(int index) {
  // Walked to the index only, not counted whole at every call (callers go through them all).
  if (index < 0 || environ == nullptr) return "";
  for (int i = 0; i < index; ++i) {
    if (environ[i] == nullptr) return "";
  }
  return environ[index] != nullptr ? environ[index] : "";
}

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day) {
  time_t now = time(nullptr);
  FollowTimeZone();  // localtime_r alone need not look at TZ again
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) {
    year = 1980;
    month = 1;
    day = 1;
    return;
  }
  year = static_cast<uint16_t>(local.tm_year + 1900);
  month = static_cast<uint8_t>(local.tm_mon + 1);
  day = static_cast<uint8_t>(local.tm_mday);
}

void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second) {
  time_t now = time(nullptr);
  FollowTimeZone();
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) {
    hour = minute = second = 0;
    return;
  }
  hour = static_cast<uint8_t>(local.tm_hour);
  minute = static_cast<uint8_t>(local.tm_min);
  second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
}

void DosPause(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}
