// The judgement of a header that arrived in NsvDir: the names read from it are checked before
// any of them reaches a command line or a file path. Nothing here writes to the console or
// changes a file, so a tool that only reports on headers judges them the same way.
#pragma once

#include "core/text.h"

// After SetPathParts on a checked name line: true when NamePart and ExtPart hold the name in
// capitals and DirPart + NamePart + ExtPart is FullPath, that is nothing was cut because the
// current directory is too long.
bool PathPartsNameTheFile(const Text<79>& nameLine);

// Why a rejoin header whose name line is in FileName must not be acted on; nullptr when it may.
// Sets the path parts of the named file.
const char* RejoinHeaderFault();

// Why a staged header whose fields have been read, found as headerName.HDR, must not be acted
// on; nullptr when it may. Sets the path parts of the named file.
const char* StagedHeaderFault(const Text<8>& headerName);
