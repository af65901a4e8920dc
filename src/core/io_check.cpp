// The I/O-error rule and the run-time error line.
//
// The place of failure is "FFFF:LLLL": FFFF names the program's source file, its part of the
// program in the high byte (01 core and front end, 02 relay, 03 files, 04 send, 05 receive) and
// its row in the table below in the low byte (00: a file of that folder not in the table, 0000:
// a file outside them all); LLLL is the line of the CheckIo that stopped, in hexadecimal. A row
// keeps its number when its file moves between folders of the same part, so the place of a
// failure names the same file from one version to the next; a new file takes the next free row.
// The test of this file holds the table against the source files of the folders.
#include "core/io_check.h"

#include <cstring>

#include "core/text.h"
#include "platform/dos.h"

int IoResult = 0;

namespace {

void (*RuntimeErrorCleanUp)() = nullptr;

struct SourceFolder {
  const char* Path;  // the folder as it stands in a source path: "src/core/"
  uint16_t Number;
};

struct SourceFile {
  const char* Folder;
  const char* Name;
  uint16_t Number;
};

constexpr SourceFolder kFolders[] = {
    {"src/core/", 0x0100},  {"src/front/", 0x0100}, {"src/relay/", 0x0200},
    {"src/files/", 0x0300}, {"src/send/", 0x0400},  {"src/receive/", 0x0500},
};

// Two rows a line (clang-format would give each its own line beyond 38 rows).
// clang-format off
constexpr SourceFile kFiles[] = {
    {"src/core/", "console.cpp", 0x0101},         {"src/core/", "directory_search.cpp", 0x0102},
    {"src/front/", "dispatch.cpp", 0x0103},       {"src/core/", "environment.cpp", 0x0104},
    {"src/core/", "io_check.cpp", 0x0105},        {"src/core/", "line_reading.cpp", 0x0106},
    {"src/core/", "numbers.cpp", 0x0107},         {"src/core/", "part_files.cpp", 0x0108},
    {"src/core/", "path_rule.cpp", 0x0109},       {"src/core/", "run_state.cpp", 0x010A},
    {"src/core/", "text_file.cpp", 0x010B},       {"src/front/", "usage_screen.cpp", 0x010C},
    {"src/front/", "main.cpp", 0x010D},           {"src/core/", "transfer_names.cpp", 0x010E},
    {"src/relay/", "relay_config.cpp", 0x0201},   {"src/relay/", "fatal_stop.cpp", 0x0202},
    {"src/relay/", "run_command.cpp", 0x0203},    {"src/files/", "file_lines.cpp", 0x0301},
    {"src/files/", "rejoin_header.cpp", 0x0302},  {"src/files/", "staged_header.cpp", 0x0303},
    {"src/files/", "answer_file.cpp", 0x0304},    {"src/files/", "notice.cpp", 0x0305},
    {"src/files/", "header_reader.cpp", 0x0306},  {"src/files/", "name_line.cpp", 0x0307},
    {"src/files/", "received_names.cpp", 0x0308}, {"src/files/", "staged_record.cpp", 0x0309},
    {"src/files/", "whole_file.cpp", 0x030A},     {"src/send/", "whole_send.cpp", 0x0401},
    {"src/send/", "staged_setup.cpp", 0x0402},    {"src/send/", "next_part.cpp", 0x0403},
    {"src/send/", "send_checks.cpp", 0x0404},     {"src/receive/", "receive_scan.cpp", 0x0501},
    {"src/receive/", "rejoin.cpp", 0x0502},       {"src/receive/", "staged_handover.cpp", 0x0503},
    {"src/relay/", "run_lock.cpp", 0x0204},       {"src/core/", "today.cpp", 0x010F},
    {"src/receive/", "scan_plan.cpp", 0x0504},    {"src/receive/", "scan_lines.cpp", 0x0505},
    {"src/core/", "crc32.cpp", 0x0112},           {"src/files/", "transfer_checks.cpp", 0x030B},
    {"src/core/", "log.cpp", 0x0110},             {"src/core/", "version.cpp", 0x0111},
};
// clang-format on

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
  static const char kDigits[] = "0123456789ABCDEF";
  if (value > 0xFFFF) value = 0xFFFF;
  for (int shift = 12; shift >= 0; shift -= 4) text.Append(kDigits[(value >> shift) & 0xF]);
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
  DosExit(number);
}
