// How long a run waits for another run's lock on a directory, on every host.
#include <cstdlib>

#include "platform/dos.h"

namespace {

constexpr int kDefaultWaitSeconds = 60;
constexpr int kLongestWaitSeconds = 3600;

}  // namespace

int DosLockWaitSeconds() {
  const char* text = std::getenv("PARLOWEN_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return kDefaultWaitSeconds;
  int seconds = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultWaitSeconds;
    seconds = seconds * 10 + (*p - '0');
    if (seconds > kLongestWaitSeconds) return kDefaultWaitSeconds;
  }
  return seconds;
}
