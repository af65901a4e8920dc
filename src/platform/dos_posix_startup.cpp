// Start and end of the program (the command line is taken for dos_command_line.cpp).
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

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
