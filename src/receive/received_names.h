// Names read from headers that arrived from the network, checked before any of them reaches a
// command line or a file path of the receive scan.
#pragma once

#include "files/name_line.h"
#include "front/text.h"

// After SetPathParts on a checked name line: true when NamePart and ExtPart hold the name in
// capitals and DirPart + NamePart + ExtPart is FullPath, that is nothing was cut because the
// current directory is too long.
bool PathPartsNameTheFile(const Text<79>& nameLine);
