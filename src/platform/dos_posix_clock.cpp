// The date, the time of day and a pause: a file of their own, so that a program that needs the
// clock does not take the start and end of the program with it (a fuzz target has its own).
#include <errno.h>
#include <time.h>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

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
