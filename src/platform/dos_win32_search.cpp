// The directory search over Win32: the DOS 8.3 wildcard rule applied to every entry of the
// directory (never Windows' own pattern match, which knows long names and their short twins),
// entries in ascending order of their upper-case names. Each call makes one pass over the
// directory and takes the smallest eligible name above the last one returned, so a scan never
// depends on what the directory held before.
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_win32_internal.h"

using namespace doswin32;
using namespace dosnames;

namespace {

// Whether an entry of these attributes takes part in a search with the attribute byte: files
// always, directories, hidden and system entries only when asked for, devices never.
bool KindTakesPart(DWORD attributes, uint8_t attr) {
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attr & kAttrDirectory) == 0) return false;
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0 && (attr & kAttrHidden) == 0) return false;
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0 && (attr & kAttrSystem) == 0) return false;
  return true;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// "DIR\" + name, a host path for FindFirstFile; false when too long.
bool JoinHostPath(const char* dir, const char* name, char* out, int cap) {
  return dosshared::JoinWithSeparator(dir, name, '\\', out, cap);
}

// Starts a pass over every entry of a host directory: 0 with find open and the first entry in
// data, 18 when the directory holds none, or the DOS error of a directory that cannot be read
// (4 or 8 for want of handles or memory, else 3).
int StartScan(const char* hostDir, WIN32_FIND_DATAA& data, HANDLE& find) {
  char all[kHostPathMax];
  if (!JoinHostPath(hostDir, "*", all, sizeof all)) return kDosPathNotFound;
  find = FindFirstFileA(all, &data);
  if (find != INVALID_HANDLE_VALUE) return kDosOk;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return kDosNoMoreFiles;
  int code = DosErrorFromWin32(error, HostOp::kRead);
  return code == kDosTooManyOpenFiles || code == kDosNotEnoughMemory ? code : kDosPathNotFound;
}

void FillEntry(const WIN32_FIND_DATAA& data, DosSearchRec& rec) {
  DWORD attributes = data.dwFileAttributes;
  uint8_t entryAttr = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kAttrDirectory : kAttrArchive;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) entryAttr |= kAttrReadOnly;
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) entryAttr |= kAttrHidden;
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) entryAttr |= kAttrSystem;
  rec.Attr = entryAttr;
  rec.Written =
      static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime);
  rec.Size = static_cast<int32_t>(data.nFileSizeLow);
  rec.FullSize =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  rec.Twin = false;
  UpperName(data.cFileName, rec.Name);
}

}  // namespace

int dosshared::SearchByName(const char* hostDir, const char* name, bool first, DosSearchRec& rec) {
  if (!first) return kDosNoMoreFiles;
  int nameLength = static_cast<int>(std::strlen(name));
  if (nameLength > 1 && name[nameLength - 1] == '.') --nameLength;  // "BIG." is BIG
  if (nameLength == 0) return kDosFileNotFound;
  for (int i = 0; i < nameLength; ++i) {
    if (IsForbiddenNameChar(name[i])) return kDosFileNotFound;
  }
  char bare[kHostPathMax];
  std::memcpy(bare, name, static_cast<size_t>(nameLength));
  bare[nameLength] = '\0';
  char host[kHostPathMax];
  if (!JoinHostPath(hostDir, bare, host, sizeof host)) return kDosFileNotFound;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(host, &data);
  if (find == INVALID_HANDLE_VALUE) return kDosFileNotFound;
  FindClose(find);
  if (!KindTakesPart(data.dwFileAttributes, rec.SearchAttr)) return kDosFileNotFound;
  FillEntry(data, rec);
  UpperName(rec.Name, rec.LastName);
  return kDosOk;
}

namespace {

// One pass over the directory: the smallest eligible upper-case name above after ("" for the
// first), ties between spellings going to the first in byte order. Gives 0 or the DOS error of
// a directory that cannot be read.
int ScanForNext(const char* hostDir, const char* pattern, const char* after, uint8_t attr,
                bool& found, bool& twin, WIN32_FIND_DATAA& best) {
  found = false;
  twin = false;
  char fields[kFieldLength];
  PatternFields(pattern, fields);
  WIN32_FIND_DATAA data;
  HANDLE find = INVALID_HANDLE_VALUE;
  int started = StartScan(hostDir, data, find);
  if (started != kDosOk) return started == kDosNoMoreFiles ? kDosOk : started;
  char bestUpper[kNameCap] = "";
  do {
    const char* entry = data.cFileName;
    if (IsDotEntry(entry) || !IsValid83(entry)) continue;
    char upper[kNameCap];
    UpperName(entry, upper);
    if (std::strcmp(upper, after) <= 0) continue;
    const int order = found ? std::strcmp(upper, bestUpper) : -1;
    if (order > 0) continue;
    char entryFields[kFieldLength];
    NameFields(entry, entryFields);
    if (!FieldsMatch(fields, entryFields) || !KindTakesPart(data.dwFileAttributes, attr)) continue;
    // Names that differ only in letter case (a case-sensitive directory): the first in byte
    // order is the one found, and it has a twin.
    if (order == 0 && std::strcmp(entry, best.cFileName) >= 0) {
      twin = true;
      continue;
    }
    twin = order == 0;
    found = true;
    std::memcpy(bestUpper, upper, sizeof upper);
    best = data;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return kDosOk;
}

}  // namespace

int dosshared::SearchByPattern(const char* hostDir, const char* pattern, bool first,
                               DosSearchRec& rec) {
  bool found = false;
  bool twin = false;
  WIN32_FIND_DATAA best;
  int result = ScanForNext(hostDir, pattern, rec.LastName, rec.SearchAttr, found, twin, best);
  if (result != kDosOk) return result;
  if (!found) return first ? kDosFileNotFound : kDosNoMoreFiles;
  FillEntry(best, rec);
  rec.Twin = twin;
  UpperName(best.cFileName, rec.LastName);
  return kDosOk;
}

int dosshared::SearchDirectory(const char* dosDir, char* hostOut, int cap) {
  int resolved = FullHostPath(dosDir, true, hostOut, cap);
  if (resolved == kDosTooManyOpenFiles || resolved == kDosNotEnoughMemory) return resolved;
  return resolved == kDosOk ? kDosOk : kDosPathNotFound;
}

int dosshared::NextHostNamesIn(const char* hostDir, HostNameBatch& batch) {
  WIN32_FIND_DATAA data;
  HANDLE find = INVALID_HANDLE_VALUE;
  int started = StartScan(hostDir, data, find);
  if (started != kDosOk) return started == kDosNoMoreFiles ? kDosOk : started;
  do {
    const char* entry = data.cFileName;
    if (!dosshared::IsAmongNextHostNames(entry, batch)) continue;
    if (!KindTakesPart(data.dwFileAttributes, kAttrArchive)) continue;
    dosshared::KeepAmongNextHostNames(entry, batch);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return kDosOk;
}

uint32_t DosSearchTime(const DosSearchRec& rec) {
  const uint64_t stamp = static_cast<uint64_t>(rec.Written);
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(stamp & 0xffffffffu);
  written.dwHighDateTime = static_cast<DWORD>(stamp >> 32);
  return DosPackedTime(written);
}
