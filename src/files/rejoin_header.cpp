// The rejoin header: the name of the file to rebuild and its size, sent with the parts.
#include "files/rejoin_header.h"

#include "files/file_lines.h"

void WriteRejoinHeader(const Joined& path, const Joined& nameLine, int32_t size) {
  CreateOutFile(path);
  PutTextLine(nameLine);
  PutNumberLine(size);
  CloseOutFile();
}
