// The name line of the transfer files: the file's name without its directory, as the rejoin and
// staged headers carry it. Both ends hold it to one rule, so that a file that goes out is one
// that its destination will join, and a name that arrives never reaches a command line unless it
// is a plain DOS name.
#pragma once

#include "core/text.h"

// Why a name line cannot be used, or nullptr when it is a bare plain DOS file name: a
// base name of 1 to 8 and an optional extension of 1 to 3 letters, digits or _ - $ ! # @ ~ ' ( )
// { }, no drive and no directory, not a DOS device, and an extension that is neither .HDR (the
// headers' own) nor one of the part files' .0?? (the rejoin would join the file into itself).
// The reason is a phrase such as "the file name carries a drive or directory".
const char* NameLineFault(const Text<79>& nameLine);

// The name line's base name and extension: what follows its last drive colon, backslash or
// slash (a rejoin header's "C:\FOO\report.zip" names report.zip, joined in NsvDir).
Text<79> NameLineBase(const Text<79>& nameLine);

// True for a node of 1 to 6 letters and digits.
bool PlainNode(const Text<6>& node);
