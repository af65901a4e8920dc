// The path rule: ExpandPath makes an absolute DOS path in capitals, SplitPath cuts it into its
// directory, base name and extension, and SetPathParts does both into RunState.
#include "core/path_rule.h"

#include "core/run_state.h"
#include "platform/dos.h"

namespace {

bool HasDrive(const Joined& name) {
  return name.Length() >= 2 && name[1] == ':';
}

Joined Rest(const Joined& text, int from) {
  Joined rest;
  if (from < text.Length()) rest.Assign(text.Data() + from, text.Length() - from);
  return rest;
}

// Drive letter, ":" and an absolute directory part, before "." and ".." are resolved. An invalid
// drive reports no current directory: then only the one backslash stands before the name.
Joined AbsoluteForm(const Joined& name) {
  char drive = HasDrive(name) ? DosUpper(name[0]) : DosCurrentDrive();
  Joined rest = HasDrive(name) ? Rest(name, 2) : name;
  Joined path;
  path.Append(drive);
  path.Append(':');
  if (rest[0] == '\\') {
    path.Append(rest);
    return path;
  }
  path.Append('\\');
  char directory[kDosPathMax + 1];
  if (DosCurrentDir(drive, directory, sizeof directory)) {
    path.Append(directory);
    if (directory[0] != '\0') path.Append('\\');
  }
  path.Append(rest);
  return path;
}

// Takes the last component (and its backslash) off a path "X:\A\B"; at the root "X:" nothing
// goes.
void DropLastComponent(Joined& path) {
  int cut = path.Length();
  while (cut > 2 && path[cut - 1] != '\\') --cut;
  if (cut > 2) path.Assign(path.Data(), cut - 1);
}

// Goes through the components after "X:" from left to right: capitals, "." dropped, ".." taking
// the component before it but never climbing above the root.
Joined ResolveComponents(const Joined& absolute) {
  Joined result;
  result.Assign(absolute.Data(), 2);
  int at = 2;
  while (at < absolute.Length()) {
    int end = at + 1;  // absolute[at] is a backslash
    while (end < absolute.Length() && absolute[end] != '\\') ++end;
    Joined component;
    for (int i = at + 1; i < end; ++i) component.Append(DosUpper(absolute[i]));
    if (component == "..") {
      DropLastComponent(result);
    } else if (!(component == ".")) {
      result.Append('\\');
      result.Append(component);
    }
    at = end;
  }
  if (result.Last() == ':') result.Append('\\');
  return result;
}

}  // namespace

Joined ExpandPath(const Joined& name) {
  return ResolveComponents(AbsoluteForm(name));
}

void SplitPath(const Joined& path, Text<67>& dirPart, Text<8>& namePart, Text<4>& extPart) {
  int nameStart = path.Length();
  while (nameStart > 0 && path[nameStart - 1] != '\\' && path[nameStart - 1] != ':') --nameStart;
  dirPart.Assign(path.Data(), nameStart);
  int dot = nameStart;
  while (dot < path.Length() && path[dot] != '.') ++dot;
  namePart.Assign(path.Data() + nameStart, dot - nameStart);
  extPart.Assign(path.Data() + dot, path.Length() - dot);
}

PathParts SplitPath(const Joined& path) {
  PathParts parts;
  SplitPath(path, parts.Dir, parts.Name, parts.Ext);
  return parts;
}

void SetPathParts(const Joined& name) {
  RunState.FullPath = ExpandPath(name);
  SplitPath(RunState.FullPath, RunState.DirPart, RunState.NamePart, RunState.ExtPart);
}
