// Text helpers, host errors and the no-replace rename that every host implementation of the
// DOS services shares.
#include "platform/dos_shared.h"

#include <cstring>

#include "platform/dos_host_files.h"
#include "platform/dos_name_rules.h"

namespace {

// Holds a single procedure; null means there is nothing to run.
void (*gAtExit)(int status) = nullptr;

}  // namespace

// A later call replaces the earlier procedure; the two are not chained.
void DosAtExit(void (*last)(int status)) {
  gAtExit = last;
}

namespace dosshared {

void RunAtExit(int status) {
  void (*last)(int) = gAtExit;
  gAtExit = nullptr;  // once, also when the procedure itself ends the program
  if (last != nullptr) last(status);
}

// With cap 13, the 13 characters of "longname.text" become "longname.tex" and the NUL. A cap of 0
// or less writes nothing, not even the NUL.
void CopyCut(const char* text, char* out, int cap) {
  if (cap <= 0) return;
  int length = static_cast<int>(std::strlen(text));
  if (length > cap - 1) length = cap - 1;
  std::memcpy(out, text, static_cast<size_t>(length));
  out[length] = '\0';
}

bool JoinWithSeparator(const char* dir, const char* name, char separator, char* out, int cap) {
  int dirLength = static_cast<int>(std::strlen(dir));
  while (dirLength > 0 && dir[dirLength - 1] == separator) --dirLength;
  int nameLength = static_cast<int>(std::strlen(name));
  // Equality fails too, as the NUL needs a byte: a directory of 3 and a name of 4 make 8
  // characters and need cap 9. Nothing is written to out on failure.
  if (dirLength + 1 + nameLength >= cap) return false;
  std::memcpy(out, dir, static_cast<size_t>(dirLength));
  out[dirLength] = separator;
  std::memcpy(out + dirLength + 1, name, static_cast<size_t>(nameLength) + 1);
  return true;
}

// The handle is reset before the path is resolved, so a path error cannot leave an old number in
// it.
int HostPathToOpen(const char* dosPath, char* host, int& handle) {
  handle = kNoHandle;
  return DosHostPath(dosPath, host, kHostPathMax);
}

// The second path is resolved only when the first succeeds, but both outcomes reach EndOneMoment;
// an early return would leave the moment open.
int HostPathsOf(const char* fromDosPath, const char* toDosPath, char* from, char* to) {
  BeginOneMoment();
  int result = DosHostPath(fromDosPath, from, kHostPathMax);
  if (result == kDosOk) result = DosHostPath(toDosPath, to, kHostPathMax);
  EndOneMoment();
  return result;
}

namespace {

bool StartsWithIgnoringCase(const char* name, const char* part) {
  for (; *part != '\0'; ++name, ++part) {
    if (*name == '\0' || DosUpper(*name) != DosUpper(*part)) return false;
  }
  return true;
}

bool HoldsIgnoringCase(const char* name, const char* part) {
  // An empty part is in every name, even an empty one, for which the loop would not run.
  if (*part == '\0') return true;
  for (const char* at = name; *at != '\0'; ++at) {
    if (StartsWithIgnoringCase(at, part)) return true;
  }
  return false;
}

}  // namespace

// The bound is strict, so passing the last name received as after does not give it again. Once the
// batch is full, an entry must also sort below the largest name kept; most must be at least 1 for
// that.
bool IsAmongNextHostNames(const char* entry, const HostNameBatch& batch) {
  if (entry[0] == '.' || std::strcmp(entry, batch.after) <= 0) return false;
  if (batch.count == batch.most && std::strcmp(entry, batch.names[batch.most - 1]) >= 0) {
    return false;
  }
  // The length test leaves room for the NUL, and the strcpy in KeepAmongNextHostNames depends on
  // it.
  return std::strlen(entry) < sizeof(DosHostName) && HoldsIgnoringCase(entry, batch.containing);
}

// Call it only for an entry that IsAmongNextHostNames has just accepted for the same batch. With
// most 3 and A, C, D kept, B moves C over D and leaves A, B, C.
void KeepAmongNextHostNames(const char* entry, HostNameBatch& batch) {
  int at = batch.count < batch.most ? batch.count : batch.most - 1;
  while (at > 0 && std::strcmp(entry, batch.names[at - 1]) < 0) {
    std::memcpy(batch.names[at], batch.names[at - 1], sizeof(DosHostName));
    --at;
  }
  std::strcpy(batch.names[at], entry);
  if (batch.count < batch.most) ++batch.count;
}

// "RUN" with i = 1 gives "RUN.EXE", while "run.bat" is accepted only with i = 2. The extension is
// taken from the first dot, so a name with two dots is refused.
bool ProgramFileName(const char* name, int i, char* out, int cap) {
  static const char* const kExtensions[kProgramExtensions] = {".COM", ".EXE", ".BAT"};
  const char* ext = kExtensions[i];
  const int nameLength = static_cast<int>(std::strlen(name));
  const char* dot = std::strchr(name, '.');
  if (nameLength == 0) return false;
  if (dot != nullptr) {
    if (!dosnames::SameNameIgnoringCase(dot, ext, 4) || nameLength >= cap) return false;
    std::memcpy(out, name, static_cast<size_t>(nameLength) + 1);
    return true;
  }
  if (nameLength + 4 >= cap) return false;
  std::memcpy(out, name, static_cast<size_t>(nameLength));
  // Five bytes: the dot, three letters and the NUL.
  std::memcpy(out + nameLength, ext, 5);
  return true;
}

// A missing program takes precedence when both flags are set.
int StartFailureCode(bool noSuchProgram, bool noMemory) {
  if (noSuchProgram) return kDosFileNotFound;
  return noMemory ? kDosNotEnoughMemory : kDosAccessDenied;
}

int DosErrorOfOtherFailure(HostOp op) {
  switch (op) {
    case HostOp::kRead:
      return kDosDiskReadError;
    case HostOp::kWrite:
      return kDosDiskWriteError;
    case HostOp::kOpen:
      break;
  }
  return kDosAccessDenied;
}

}  // namespace dosshared

// Both hosts give a directory an identity of their own; two paths name one directory when both
// identities are known and equal.
bool DosSameDirectory(const char* dosPathA, const char* dosPathB) {
  // A failed lookup on either side gives false, so false does not prove that the directories
  // differ.
  DosDirId a;
  DosDirId b;
  return DosDirIdentity(dosPathA, a) == kDosOk && DosDirIdentity(dosPathB, b) == kDosOk && a == b;
}

void DosBeginOneMoment() {
  dosshared::BeginOneMoment();
}

void DosEndOneMoment() {
  dosshared::EndOneMoment();
}
