#include "doscmd/program_lookup.h"

#include <cstring>

#include "doscmd/dos_words.h"
#include "platform/dos.h"

namespace doscmd {

namespace {

// A command word that can name a program: a bare name, with or without its extension.
bool IsProgramName(const char* word) {
  return word[0] != '\0' && std::strpbrk(word, "\\/:?*") == nullptr;
}

// Whether a PATH entry is a DOS directory: it starts with a drive ("C:", "C:\BIN") or holds a
// backslash ("\BBS\BIN").
bool IsDosEntry(const char* entry, int length) {
  char first = entry[0];
  bool drive = length >= 2 && entry[1] == ':' &&
               ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
  return drive || std::memchr(entry, '\\', static_cast<size_t>(length)) != nullptr;
}

bool FindInHostDir(const char* dir, int length, const char* word, char* hostOut, int cap) {
  char hostDir[kHostPathMax];
  if (length == 0 || length >= kHostPathMax) return false;
  std::memcpy(hostDir, dir, static_cast<size_t>(length));
  hostDir[length] = '\0';
  return DosFindProgramInHostDir(hostDir, word, hostOut, cap);
}

bool FindInDosDir(const char* dir, int length, const char* word, char* hostOut, int cap) {
  char dosDir[kDosPathMax + 1];
  char hostDir[kHostPathMax];
  if (length >= kDosPathMax) return false;
  std::memcpy(dosDir, dir, static_cast<size_t>(length));
  dosDir[length] = '\0';
  return DosHostPath(dosDir, hostDir, kHostPathMax) == kDosOk &&
         DosFindProgramInHostDir(hostDir, word, hostOut, cap);
}

// PATH is cut at ';' into pieces. A piece that is a DOS directory (see IsDosEntry) is resolved
// by the drive map; any other piece is a list of host directories joined by ':', as a host
// PATH is. So "/usr/local/bin:/usr/bin", "C:\BIN;C:\NET" and "C:\BIN;/usr/bin:/bin" all work.
// Empty entries are passed over: the current directory has been searched already.
bool FindAlongPath(const char* path, const char* word, char* hostOut, int cap) {
  for (const char* piece = path;;) {
    const char* pieceEnd = std::strchr(piece, ';');
    int pieceLength = pieceEnd != nullptr ? static_cast<int>(pieceEnd - piece)
                                          : static_cast<int>(std::strlen(piece));
    if (IsDosEntry(piece, pieceLength)) {
      if (FindInDosDir(piece, pieceLength, word, hostOut, cap)) return true;
    } else {
      const char* entry = piece;
      const char* end = piece + pieceLength;
      while (entry <= end) {
        const char* colon =
            static_cast<const char*>(std::memchr(entry, ':', static_cast<size_t>(end - entry)));
        const char* entryEnd = colon != nullptr ? colon : end;
        if (FindInHostDir(entry, static_cast<int>(entryEnd - entry), word, hostOut, cap)) {
          return true;
        }
        entry = entryEnd + 1;
      }
    }
    if (pieceEnd == nullptr) return false;
    piece = pieceEnd + 1;
  }
}

}  // namespace

bool FindProgram(const char* word, char* hostOut, int cap) {
  if (!IsProgramName(word)) return false;
  char current[kHostPathMax];
  if (DosHostPath(".", current, kHostPathMax) == kDosOk &&
      DosFindProgramInHostDir(current, word, hostOut, cap)) {
    return true;
  }
  const char* path = EnvironmentVariable("PATH");
  return path != nullptr && FindAlongPath(path, word, hostOut, cap);
}

int RunProgram(const CommandLine& command, int inHandle, int outHandle) {
  char program[kHostPathMax];
  if (!FindProgram(command.Word.CStr(), program, kHostPathMax)) {
    Say(outHandle, "Bad command or file name");
    return 1;
  }
  const char* args[kMaxArgs];
  for (int i = 0; i < command.ArgCount; ++i) args[i] = Arg(command, i);
  int status = 0;
  int code = DosExec(program, command.ArgCount, args, inHandle, outHandle, status);
  if (code == kDosOk) return status;
  // A file of the right name that cannot be run (not executable, not a program) is no command.
  Say(outHandle,
      code == kDosNotEnoughMemory ? DosErrorText(code) : Joined("Bad command or file name"));
  return 1;
}

}  // namespace doscmd
