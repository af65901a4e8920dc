// Drives the path rule: ExpandPath and SplitPath of the input (its first 255 bytes, as a text
// holds them), and SetPathParts into RunState, each held against a plain reading of the rule.
// It runs in the scratch folder, so the current drive is D with BBS\NET as its directory,
// drive C stands at its root and every other drive is invalid. An expanded path is also
// expanded again: a result that has room left must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/path_rule.h"
#include "fuzz_support.h"
#include "platform/dos.h"
#include "reference_rules.h"

namespace {

void CheckSplit(const Joined& path) {
  Text<67> dirPart;
  Text<8> namePart;
  Text<4> extPart;
  SplitPath(path, dirPart, namePart, extPart);
  CheckSound(dirPart, "SplitPath dir");
  CheckSound(namePart, "SplitPath name");
  CheckSound(extPart, "SplitPath ext");
  const reference::PathParts want = reference::SplitPath(AsString(path));
  FUZZ_CHECK(AsString(dirPart) == want.Dir && AsString(namePart) == want.Name &&
                 AsString(extPart) == want.Ext,
             "SplitPath(%s) gave %s %s %s, the rule gives %s %s %s", Shown(path).c_str(),
             Shown(dirPart).c_str(), Shown(namePart).c_str(), Shown(extPart).c_str(),
             Shown(want.Dir).c_str(), Shown(want.Name).c_str(), Shown(want.Ext).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  scratch::Enter(argc, argv);
  char directory[kDosPathMax + 1];
  FUZZ_CHECK(DosCurrentDrive() == 'D' && DosCurrentDir('D', directory, sizeof directory) &&
                 std::strcmp(directory, "BBS\\NET") == 0,
             "the scratch folder is not D:\\BBS\\NET");
  FillRunStateTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Joined name;
  name.Assign(reinterpret_cast<const char*>(data), static_cast<int>(size < 255 ? size : 255));

  const Joined expanded = ExpandPath(name);
  CheckSound(expanded, "ExpandPath");
  const std::string want = reference::ExpandPath(AsString(name));
  FUZZ_CHECK(AsString(expanded) == want, "ExpandPath(%s) gave %s, the rule gives %s",
             Shown(name).c_str(), Shown(expanded).c_str(), Shown(want).c_str());
  if (expanded.Length() < 250) {
    const Joined again = ExpandPath(expanded);
    FUZZ_CHECK(again == expanded, "ExpandPath(%s) gave %s", Shown(expanded).c_str(),
               Shown(again).c_str());
  }

  CheckSplit(name);
  CheckSplit(expanded);

  RunStateGuard guard;
  SetPathParts(name);
  CheckSound(RunState.FullPath, "FullPath");
  CheckSound(RunState.DirPart, "DirPart");
  CheckSound(RunState.NamePart, "NamePart");
  CheckSound(RunState.ExtPart, "ExtPart");
  const std::string full = want.substr(0, 79);
  const reference::PathParts parts = reference::SplitPath(full);
  FUZZ_CHECK(AsString(RunState.FullPath) == full && AsString(RunState.DirPart) == parts.Dir &&
                 AsString(RunState.NamePart) == parts.Name &&
                 AsString(RunState.ExtPart) == parts.Ext,
             "SetPathParts(%s) gave %s: %s %s %s", Shown(name).c_str(),
             Shown(RunState.FullPath).c_str(), Shown(RunState.DirPart).c_str(),
             Shown(RunState.NamePart).c_str(), Shown(RunState.ExtPart).c_str());
  ALLOW_FIELD(guard, FullPath);
  ALLOW_FIELD(guard, DirPart);
  ALLOW_FIELD(guard, NamePart);
  ALLOW_FIELD(guard, ExtPart);
  guard.Check("SetPathParts");
  return 0;
}
