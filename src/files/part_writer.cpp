// Writing the part files: each one whole under a temporary name, then renamed into place; on
// any failure every part written so far is removed again.
#include "files/part_writer.h"

#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

// How a part file comes to be: the temporary file's creation and the rename into place. Every
// part of a file is written over what lies under the names; a single part only where the names
// are free.
struct PartPlacing {
  int (*Create)(const char* dosPath, int& handle);
  int (*Rename)(const char* fromDosPath, const char* toDosPath);
};
constexpr PartPlacing kReplacing = {DosCreate, DosRename};
constexpr PartPlacing kOnlyWhereFree = {DosCreateNew, DosRenameNew};

// How many bytes a part takes from the source: exactly its count (the file was measured), or
// up to its count and at least one (the last part of a file not measured ends with the file).
enum class PartLength { kExact, kToTheEnd };

// Copies the next `count` bytes of the source into a new file at path.
int CopyPart(int source, const Joined& path, int64_t count, PartLength length,
             const PartPlacing& placing) {
  int part = kNoHandle;
  int result = placing.Create(path.CStr(), part);
  if (result != kDosOk) return result;
  // A whole part in one read and one write.
  static char buffer[kPartSize];
  int64_t copied = 0;
  while (count > 0 && result == kDosOk) {
    int want = count < static_cast<int64_t>(sizeof buffer) ? static_cast<int>(count)
                                                           : static_cast<int>(sizeof buffer);
    int got = 0;
    result = DosRead(source, buffer, want, got);
    if (result != kDosOk) break;
    if (got == 0) {
      // The file became shorter while it was read, or (to its end) there is no part n.
      if (length == PartLength::kExact || copied == 0) result = kDosDiskWriteError;
      break;
    }
    result = DosWrite(part, buffer, got);
    count -= got;
    copied += got;
  }
  int closed = DosClose(part);
  return result != kDosOk ? result : closed;
}

// The next `count` bytes of the source as the part file: whole under the temporary name, then
// renamed into place. The temporary file is removed when it did not take the part's name; a
// temporary name that was taken already is left to its owner.
int PlacePart(int source, const Joined& temporary, const Joined& partFile, int64_t count,
              PartLength length, const PartPlacing& placing) {
  int result = CopyPart(source, temporary, count, length, placing);
  if (result == kDosFileExists) return result;
  if (result == kDosOk) result = placing.Rename(temporary.CStr(), partFile.CStr());
  if (result != kDosOk) DosDelete(temporary.CStr());
  return result;
}

// Reads and drops the next `count` bytes of the source; 101 when it ends before them.
int Skip(int source, int64_t count) {
  static char buffer[kPartSize];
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

int WriteEveryPart(const Joined& fullPath, int64_t size, int64_t partBytes) {
  const PathParts named = SplitPath(fullPath);
  const int64_t parts = (size + partBytes - 1) / partBytes;
  int source = kNoHandle;
  int result = DosOpenRead(fullPath.CStr(), source);
  const Joined temporary = TemporaryPartName(fullPath);
  int written = 0;
  int64_t left = size;
  while (result == kDosOk && written < parts) {
    int64_t count = left < partBytes ? left : partBytes;
    result = PlacePart(source, temporary, PartFileName(named, written), count, PartLength::kExact,
                       kReplacing);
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
  if (result != kDosOk) RemoveParts(named, written);
  return result;
}

int WriteNewPart(const Joined& fullPath, int64_t partBytes, int n) {
  if (n < 0 || n >= kMostParts) return kDosDiskWriteError;
  int source = kNoHandle;
  int result = DosOpenRead(fullPath.CStr(), source);
  if (result != kDosOk) return result;
  result = Skip(source, partBytes * n);
  // The last part holds the rest: fewer bytes than partBytes, never none.
  if (result == kDosOk) {
    result = PlacePart(source, TemporaryPartName(fullPath), PartFileName(SplitPath(fullPath), n),
                       partBytes, PartLength::kToTheEnd, kOnlyWhereFree);
  }
  DosClose(source);
  return result;
}
