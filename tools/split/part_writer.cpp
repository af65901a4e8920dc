// Writing the part files: each one whole under a temporary name, then renamed into place; on
// any failure every part written so far is removed again.
#include "split/part_writer.h"

#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

#include "common/tool_io.h"

namespace {

// How a part file comes to be: the temporary file's creation and the rename into place. Split
// writes over what lies under the names; a single part is written only where the names are free.
struct PartPlacing {
  int (*Create)(const char* dosPath, int& handle);
  int (*Rename)(const char* fromDosPath, const char* toDosPath);
};
constexpr PartPlacing kReplacing = {DosCreate, DosRename};
constexpr PartPlacing kOnlyWhereFree = {DosCreateNew, DosRenameNew};

// Copies the next `count` bytes of the source into a new file at path.
int CopyPart(int source, const Joined& path, int64_t count, const PartPlacing& placing) {
  int part = kNoHandle;
  int result = placing.Create(path.CStr(), part);
  if (result != kDosOk) return result;
  // A whole part in one read and one write.
  char buffer[kPartSize];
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

// The next `count` bytes of the source as the part file: whole under the temporary name, then
// renamed into place. The temporary file is removed when it did not take the part's name; a
// temporary name that was taken already is left to its owner.
int PlacePart(int source, const Joined& temporary, const Joined& partFile, int64_t count,
              const PartPlacing& placing) {
  int result = CopyPart(source, temporary, count, placing);
  if (result == kDosFileExists) return result;
  if (result == kDosOk) result = placing.Rename(temporary.CStr(), partFile.CStr());
  if (result != kDosOk) DosDelete(temporary.CStr());
  return result;
}

// Reads and drops the next `count` bytes of the source; 101 when it ends before them.
int Skip(int source, int64_t count) {
  char buffer[kPartSize];
  while (count > 0) {
    int want = count < static_cast<int64_t>(sizeof buffer) ? static_cast<int>(count)
                                                           : static_cast<int>(sizeof buffer);
    int got = 0;
    int result = DosRead(source, buffer, want, got);
    if (result != kDosOk) return result;
    if (got == 0) return kDosDiskWriteError;
    count -= got;
  }
  return kDosOk;
}

void RemoveParts(const PathParts& file, int count) {
  for (int n = 0; n < count; ++n) DosDelete(PartFileName(file, n).CStr());
}

}  // namespace

Joined TemporaryPartName(const Joined& fullPath) {
  const PathParts file = SplitPath(fullPath);
  bool clash = file.Ext == ".$$$";
  return file.Dir + file.Name + (clash ? ".$$_" : ".$$$");
}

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
  const Joined temporary = TemporaryPartName(fullPath);
  int written = 0;
  int64_t left = size;
  while (result == kDosOk && written < parts) {
    int64_t count = left < partBytes ? left : partBytes;
    result = PlacePart(source, temporary, PartFileName(named, written), count, kReplacing);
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
    RemoveParts(named, written);
    error = "Split: cannot write the parts of " + fullPath + DosErrorSuffix(result) +
            "; no part left behind.";
    return -1;
  }
  return written;
}

int WriteNewPart(const Joined& fullPath, int64_t partBytes, int n) {
  if (n < 0 || n >= kMaxParts) return kDosDiskWriteError;
  int source = kNoHandle;
  int result = DosOpenRead(fullPath.CStr(), source);
  if (result != kDosOk) return result;
  result = Skip(source, partBytes * n);
  // The last part holds the rest: fewer bytes than partBytes, never none.
  int64_t count = 0;
  if (result == kDosOk) {
    int64_t size = 0;
    result = CountBytes(fullPath, size);
    count = size - partBytes * n;
    if (result == kDosOk && count <= 0) result = kDosDiskWriteError;
    if (count > partBytes) count = partBytes;
  }
  if (result == kDosOk) {
    result = PlacePart(source, TemporaryPartName(fullPath), PartFileName(SplitPath(fullPath), n),
                       count, kOnlyWhereFree);
  }
  DosClose(source);
  return result;
}
