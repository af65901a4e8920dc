// The I/O-error rule and the run-time error line.
//
// The place of failure is "FFFF:LLLL": FFFF names the program's source file, its part of the
// program in the high byte (01 core and front end, 02 relay, 03 files, 04 send, 05 receive) and
// its row in the table of its part in the low byte (00: a file of that part's folders not in the
// table, 0000: a file outside them all); LLLL is the line of the CheckIo that stopped, in
// hexadecimal. The build makes the table from the program's source list
// (cmake/runtime_places.cmake): a part's files in the order of their paths, numbered from 1, so
// the build directory's runtime_places.inc names the file of a place.
#include "core/io_check.h"

#include <cstring>

#include "core/log.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/dos.h"

int IoResult = 0;

namespace {

void (*RuntimeErrorCleanUp)() = nullptr;

// The latest failed operation and its path; empty when none was noted.
const char* FailedOperation = nullptr;
Joined FailedPath;

// What a DOS error number means, for the log; "" for one without words here.
const char* ErrorWords(int number) {
  switch (number) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 100:
      return "read past the end of the file";
    case 101:
      return "disk write error (the disk is full)";
    case 103:
      return "file not open";
    case 106:
      return "invalid numeric format";
    default:
      return "";
  }
}

// "Runtime error 005 at 0204:006B: lock C:\N1\NSV\.parlowen-lock failed: DOS error 5, access
// denied".
Joined RuntimeErrorCause(const Joined& line, int number) {
  Joined cause;
  cause.Append(line.Data(), line.Length() - 3);  // without ".\r\n"
  cause.Append(": ");
  if (FailedOperation != nullptr) {
    cause = cause + FailedOperation + " " + FailedPath + " failed: ";
  }
  cause = cause + "DOS error " + DecimalText(number);
  const char* words = ErrorWords(number);
  if (words[0] != '\0') cause = cause + ", " + words;
  return cause;
}

struct SourceFolder {
  const char* Path;  // the folder as it stands in a source path: "src/core/"
  uint16_t Number;
};

struct SourceFile {
  const char* Folder;
  const char* Name;
  uint16_t Number;
};

// kFolders and kFiles, made by the build from the program's source list.
#include "runtime_places.inc"

// The last place where `part` stands in `path`, or nullptr.
const char* LastOccurrence(const char* path, const char* part) {
  const char* last = nullptr;
  for (const char* at = std::strstr(path, part); at != nullptr; at = std::strstr(at + 1, part)) {
    last = at;
  }
  return last;
}

// The number of a source file, by its path as the compiler saw it.
uint16_t SourceFileNumber(const char* path) {
  for (const SourceFolder& folder : kFolders) {
    const char* at = LastOccurrence(path, folder.Path);
    if (at == nullptr) continue;
    const char* rest = at + std::strlen(folder.Path);
    for (const SourceFile& file : kFiles) {
      if (std::strcmp(file.Folder, folder.Path) == 0 && std::strcmp(rest, file.Name) == 0) {
        return file.Number;
      }
    }
    return folder.Number;
  }
  return 0;
}

void AppendHex4(Joined& text, uint32_t value) {
  text.Append(HexText(value > 0xFFFF ? 0xFFFF : value, 4));
}

void AppendThreeDigits(Joined& text, int number) {
  text.Append(static_cast<char>('0' + number / 100));
  text.Append(static_cast<char>('0' + number / 10 % 10));
  text.Append(static_cast<char>('0' + number % 10));
}

}  // namespace

void CheckIo(std::source_location where) {
  if (IoResult != 0) RuntimeError(IoResult, where);
}

Text<9> RuntimePlace(const char* fileName, uint32_t line) {
  Joined place;
  AppendHex4(place, SourceFileNumber(fileName));
  place.Append(':');
  AppendHex4(place, line);
  return place;
}

void NoteFailedOperation(const char* operation, const Joined& path) {
  FailedOperation = operation;
  FailedPath = path;
}

void SetRuntimeErrorCleanUp(void (*cleanUp)()) {
  RuntimeErrorCleanUp = cleanUp;
}

void RuntimeError(int number, std::source_location where) {
  // Run once: a clean-up that fails in its turn does not run again.
  if (void (*cleanUp)() = RuntimeErrorCleanUp; cleanUp != nullptr) {
    RuntimeErrorCleanUp = nullptr;
    cleanUp();
  }
  // DOS error numbers are 1 to 255; anything else still must not end the run as a success.
  if (number < 1 || number > 255) number = 255;
  Joined line = "Runtime error ";
  AppendThreeDigits(line, number);
  line.Append(" at ");
  line.Append(RuntimePlace(where.file_name(), where.line()));
  line.Append(".\r\n");
  DosStdoutWrite(line.Data(), line.Length());
  LogStopCause(RuntimeErrorCause(line, number));
  DosExit(number);
}
