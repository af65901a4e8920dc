// The answer to "--version", the same for every program.
#include "core/version.h"

#include <cstring>

#include "platform/dos.h"

void WriteVersionText(const char* program) {
  const char* const pieces[] = {program,        " ",    kParlowenVersion, "\r\n",
                                kCopyrightLine, "\r\n", kLicenseLine,     "\r\n"};
  for (const char* piece : pieces) DosStdoutWrite(piece, static_cast<int>(std::strlen(piece)));
}
