// The environment: a file of its own, so that a program that reads it does not take the start
// and end of the program with it (a fuzz target has its own).
#include "platform/dos.h"

extern char** environ;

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
