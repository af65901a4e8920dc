// Names read from headers that arrived from the network, checked before any of them reaches a
// command line or a file path of the receive scan.
#pragma once

#include "front/text.h"

// Why a header's name line cannot be used, or nullptr when it is a bare plain DOS file name: a
// base name of 1 to 8 and an optional extension of 1 to 3 letters, digits or _ - $ ! # @ ~ ' ( )
// { }, no drive and no directory, not a DOS device, and an extension that is neither .HDR (the
// headers' own) nor one of the part files' .0?? (the rejoin would join the file into itself).
// The reason is a phrase such as "the file name carries a drive or directory".
const char* NameLineFault(const Text<79>& nameLine);

// True for a node of 1 to 6 letters and digits.
bool PlainNode(const Text<6>& node);

// After SetPathParts on a checked name line: true when NamePart and ExtPart hold the name in
// capitals and DirPart + NamePart + ExtPart is FullPath, that is nothing was cut because the
// current directory is too long.
bool PathPartsNameTheFile(const Text<79>& nameLine);
