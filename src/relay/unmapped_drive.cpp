// A DOS path on a drive that the drive map leaves out (unmapped_drive.h).
#include "relay/unmapped_drive.h"

#include "platform/dos.h"

bool OnUnmappedDrive(const Joined& dosPath) {
  if (dosPath.Length() < 2 || dosPath[1] != ':') return false;
  char host[kHostPathMax];
  return DosHostPath(dosPath.CStr(), host, sizeof host) == kDosInvalidDrive;
}

Joined UnmappedDriveWords(const Joined& dosPath) {
  const char letter[2] = {DosUpper(dosPath[0]), '\0'};
  return Joined("on drive ") + letter + ":, which is not mapped: map it in PARLOWEN_DRIVES " +
         "(for example " + letter + "=/srv/bbs)";
}
