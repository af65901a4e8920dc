#include "doscmd/builtin_copy.h"

#include <cstring>

#include "doscmd/dos_words.h"
#include "platform/dos.h"

namespace doscmd {

namespace {

// The join goes to TARGET + this suffix: beside the target, and not an 8.3 name, so that no
// wildcard source can ever match it.
constexpr const char* kTempSuffix = ".$$$";
constexpr int kCopyBlock = 32768;  // a whole part in one read

struct CopyRequest {
  int SourceCount;
  Joined Sources[kMaxArgs];  // the source patterns, in the order given
  Joined Target;
};

// Where the join goes: the target, and the temporary file written first (the target itself
// when it is the null device, which is written directly and never renamed over).
struct CopyPlaces {
  Joined Temp;
  bool ToNull;
  char TargetHost[kHostPathMax];
  char TempHost[kHostPathMax];
};

// Reads the arguments into sources and target: a name after a '+' is one more source, the
// first name without one after the sources is the target. "/b" may stand anywhere; all copies
// are binary, so it changes nothing. False after saying what is wrong.
bool ReadCopyRequest(const CommandLine& command, int out, CopyRequest& request) {
  request.SourceCount = 0;
  request.Target.Clear();
  bool joinNext = false;
  for (int i = 0; i < command.ArgCount; ++i) {
    const char* p = Arg(command, i);
    while (*p != '\0') {
      Joined piece = NextPiece(p);
      if (piece[0] == '+') {
        joinNext = true;
        continue;
      }
      if (piece[0] == '/') {
        if (SameWord(piece.CStr(), "/B")) continue;
        Say(out, "Invalid switch - " + piece);
        return false;
      }
      bool isSource = request.SourceCount == 0 || (joinNext && request.Target.Empty());
      joinNext = false;
      if (isSource) {
        request.Sources[request.SourceCount++] = piece;
      } else if (request.Target.Empty()) {
        request.Target = piece;
      } else {
        Say(out, "Too many parameters - " + piece);
        return false;
      }
    }
  }
  if (joinNext || request.Target.Empty()) {
    Say(out, "Required parameter missing");
    return false;
  }
  return true;
}

bool ResolvePlaces(const Joined& target, int out, CopyPlaces& places) {
  if (target.Length() + static_cast<int>(std::strlen(kTempSuffix)) > Joined::kCapacity) {
    Say(out, "File name too long - " + target);
    return false;
  }
  int code = DosHostPath(target.CStr(), places.TargetHost, kHostPathMax);
  if (code != kDosOk) {
    Say(out, (code == kDosFileNotFound ? Joined("Invalid file name") : DosErrorText(code)) + " - " +
                 target);
    return false;
  }
  char nullHost[kHostPathMax];
  places.ToNull = DosHostPath("NUL", nullHost, kHostPathMax) == kDosOk &&
                  std::strcmp(nullHost, places.TargetHost) == 0;
  places.Temp = target;
  if (!places.ToNull) places.Temp.Append(kTempSuffix);
  code = DosHostPath(places.Temp.CStr(), places.TempHost, kHostPathMax);
  if (code != kDosOk) {
    Say(out, DosErrorText(code) + " - " + target);
    return false;
  }
  return true;
}

// Appends the whole file to the join. False after saying what failed.
bool AppendFile(const Joined& path, int joinHandle, const Joined& target, int out) {
  int in = kNoHandle;
  int code = DosOpenRead(path.CStr(), in);
  if (code != kDosOk) {
    Say(out, DosErrorText(code) + " - " + path);
    return false;
  }
  char block[kCopyBlock];
  for (;;) {
    int got = 0;
    code = DosRead(in, block, kCopyBlock, got);
    if (code != kDosOk) {
      Say(out, DosErrorText(code) + " - " + path);
      break;
    }
    if (got == 0) break;
    code = DosWrite(joinHandle, block, got);
    if (code != kDosOk) {
      Say(out, DosErrorText(code) + " - " + target);
      break;
    }
  }
  DosClose(in);
  return code == kDosOk;
}

// Appends every file that matches the pattern, in ascending name order, leaving out the target
// and the join itself. False after saying what failed; a pattern that matches nothing else is
// a failure too.
bool AppendMatches(const Joined& pattern, const Joined& target, const CopyPlaces& places,
                   int joinHandle, int out) {
  if (pattern.Length() > kPatternMax) {
    Say(out, "File name too long - " + pattern);
    return false;
  }
  int appended = 0;
  bool metTarget = false;
  DosSearchRec rec;
  for (int code = DosFindFirst(pattern.CStr(), kAttrArchive, rec); code == kDosOk;
       code = DosFindNext(rec)) {
    Joined path = FoundPath(pattern, rec.Name);
    char host[kHostPathMax];
    if (DosHostPath(path.CStr(), host, kHostPathMax) == kDosOk) {
      if (std::strcmp(host, places.TargetHost) == 0) {
        metTarget = true;
        continue;
      }
      if (std::strcmp(host, places.TempHost) == 0) continue;
    }
    if (!AppendFile(path, joinHandle, target, out)) return false;
    ++appended;
  }
  if (appended == 0) {
    Say(out,
        metTarget ? Joined("File cannot be copied onto itself") : "File not found - " + pattern);
    return false;
  }
  return true;
}

// Writes the join and puts it in place of the target. False after saying what failed; the
// temporary file is then gone and the target untouched.
bool WriteJoin(const CopyRequest& request, const CopyPlaces& places, int out) {
  int joinHandle = kNoHandle;
  int code = DosCreate(places.Temp.CStr(), joinHandle);
  if (code != kDosOk) {
    Say(out, DosErrorText(code) + " - " + request.Target);
    return false;
  }
  bool joined = true;
  // The directories of the sources are checked once for the whole join, not for every file.
  DosBeginOneMoment();
  for (int i = 0; joined && i < request.SourceCount; ++i) {
    joined = AppendMatches(request.Sources[i], request.Target, places, joinHandle, out);
  }
  DosEndOneMoment();
  code = DosClose(joinHandle);
  if (joined && code != kDosOk) {
    Say(out, DosErrorText(code) + " - " + request.Target);
    joined = false;
  }
  if (places.ToNull) return joined;
  if (joined) {
    code = DosRename(places.Temp.CStr(), request.Target.CStr());
    if (code != kDosOk) {
      Say(out, DosErrorText(code) + " - " + request.Target);
      joined = false;
    }
  }
  if (!joined) DosDelete(places.Temp.CStr());
  return joined;
}

}  // namespace

int BuiltinCopy(const CommandLine& command, int outHandle) {
  CopyRequest request;
  CopyPlaces places;
  if (!ReadCopyRequest(command, outHandle, request) ||
      !ResolvePlaces(request.Target, outHandle, places) || !WriteJoin(request, places, outHandle)) {
    return 1;
  }
  Say(outHandle, "        1 file(s) copied");
  return 0;
}

}  // namespace doscmd
