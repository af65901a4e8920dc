// The path rule: ExpandPath makes an absolute DOS path in capitals, SplitPath cuts it into its
// directory, base name and extension, and SetPathParts does both into RunState.
#pragma once

#include "core/text.h"

Joined ExpandPath(const Joined& name);
void SplitPath(const Joined& path, Text<67>& dirPart, Text<8>& namePart, Text<4>& extPart);
// FullPath, DirPart, NamePart and ExtPart of RunState from the name.
void SetPathParts(const Joined& name);
