// The path rule: ExpandPath makes an absolute DOS path in capitals, SplitPath cuts it into its
// directory, base name and extension, and SetPathParts does both into RunState.
#pragma once

#include "core/text.h"

// A path cut in three: its directory with its trailing backslash (empty for a bare name), its
// base name, and its extension with its dot (empty when it has none). The naming rules of the
// transfer files take a file's parts in this form.
struct PathParts {
  Text<67> Dir;
  Text<8> Name;
  Text<4> Ext;
};

Joined ExpandPath(const Joined& name);
void SplitPath(const Joined& path, Text<67>& dirPart, Text<8>& namePart, Text<4>& extPart);
PathParts SplitPath(const Joined& path);
// FullPath, DirPart, NamePart and ExtPart of RunState from the name.
void SetPathParts(const Joined& name);
