// Writing the part files: each one whole under a temporary name, then renamed into place; on
// any failure every part written so far is removed again.
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "platform/dos.h"
#include "split/split.h"

#include "common/tool_io.h"

namespace {

// The temporary name of a part being written: NAME.$$$ beside the file, or NAME.$$_ when the
// file itself is NAME.$$$.
Joined TemporaryPartName(const PathParts& file) {
  bool clash = file.Ext == ".$$$";
  return file.Dir + file.Name + (clash ? ".$$_" : ".$$$");
}

// Copies the next `count` bytes of the source into a new file at path.
int CopyPart(int source, const Joined& path, int64_t count) {
  int part = kNoHandle;
  int result = DosCreate(path.CStr(), part);
  if (result != kDosOk) return result;
  char buffer[4096];
  while (count > 0 && result == kDosOk) {
    int want = count < static_cast<int64_t>(sizeof buffer) ? static_cast<int>(count)
                                                           : static_cast<int>(sizeof buffer);
    int got = 0;
    result = DosRead(source, buffer, want, got);
    if (result != kDosOk) break;
    if (got == 0) {
      result = kDosDiskWriteError;  // the file became shorter while it was read
      break;
    }
    result = DosWrite(part, buffer, got);
    count -= got;
  }
  int closed = DosClose(part);
  return result != kDosOk ? result : closed;
}

void RemoveParts(const PathParts& file, int count) {
  for (int n = 0; n < count; ++n) DosDelete(PartFileName(file, n).CStr());
}

}  // namespace

int WriteParts(const Joined& file, int64_t partBytes, Joined& fullPath, Joined& error) {
  fullPath = ExpandPath(file);
  if (fullPath.Length() > 79) {
    error = "Split: the path " + file + " is too long (at most 79 characters in full).";
    return -1;
  }
  const PathParts named = SplitPath(fullPath);
  if (named.Name.Empty()) {
    error = "Split: " + file + " names no file.";
    return -1;
  }
  int64_t size = 0;
  int result = CountBytes(fullPath, size);
  if (result != kDosOk) {
    error = "Split: cannot read " + fullPath + DosErrorSuffix(result) + ".";
    return -1;
  }
  int64_t parts = (size + partBytes - 1) / partBytes;
  if (parts > kMaxParts) {
    error = "Split: " + fullPath + " would need " + DecimalText(parts) + " parts; at most " +
            DecimalText(kMaxParts) + " can be named.";
    return -1;
  }
  for (int n = 0; n < parts; ++n) {
    if (PartFileName(named, n) == fullPath) {
      error = "Split: " + fullPath + " is named like its own part " + DecimalText(n) +
              "; rename it first.";
      return -1;
    }
  }
  if (parts == 0) return 0;

  int source = kNoHandle;
  result = DosOpenRead(fullPath.CStr(), source);
  Joined temporary = TemporaryPartName(named);
  int written = 0;
  int64_t left = size;
  while (result == kDosOk && written < parts) {
    int64_t count = left < partBytes ? left : partBytes;
    result = CopyPart(source, temporary, count);
    if (result == kDosOk) result = DosRename(temporary.CStr(), PartFileName(named, written).CStr());
    if (result != kDosOk) break;
    left -= count;
    ++written;
  }
  if (result == kDosOk) {
    // The file must end where it ended when it was measured.
    char extra = 0;
    int got = 0;
    result = DosRead(source, &extra, 1, got);
    if (result == kDosOk && got != 0) result = kDosDiskWriteError;
  }
  if (source != kNoHandle) DosClose(source);
  if (result != kDosOk) {
    DosDelete(temporary.CStr());
    RemoveParts(named, written);
    error = "Split: cannot write the parts of " + fullPath + DosErrorSuffix(result) +
            "; no part left behind.";
    return -1;
  }
  return written;
}
