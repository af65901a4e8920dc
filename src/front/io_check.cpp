// The I/O-error rule and the run-time error line.
//
// The place of failure is "FFFF:LLLL": FFFF names the source file, its folder in the high byte
// (01 front, 02 relay, 03 files, 04 send, 05 receive, 06 tools) and its row in the table below in
// the low byte (00: a file of that folder not in the table, 0000: a file outside them all); LLLL
// is the line of the CheckIo that stopped, in hexadecimal.
#include "front/io_check.h"

#include <cstring>

#include "front/text.h"
#include "platform/dos.h"

int IoResult = 0;

namespace {

struct SourceFolder {
  const char* Path;  // the folder as it stands in a source path: "src/front/"
  uint16_t Number;
  const char* const* Files;  // its rows, numbered from 1 in the low byte
};

constexpr const char* kFrontFiles[] = {
    "console.cpp",  // 0101
    "directory_search.cpp", "dispatch.cpp",     "environment.cpp",
    "io_check.cpp",  // 0105
    "line_reading.cpp",     "numbers.cpp",      "part_files.cpp",  "path_rule.cpp",
    "run_state.cpp",  // 010A
    "text_file.cpp",        "usage_screen.cpp", "main.cpp",        nullptr,
};
constexpr const char* kRelayFiles[] = {
    "relay_config.cpp",  // 0201
    "fatal_stop.cpp",
    "run_command.cpp",
    nullptr,
};
constexpr const char* kFilesFiles[] = {
    "file_lines.cpp",  // 0301
    "rejoin_header.cpp", "staged_header.cpp", "answer_file.cpp",
    "notice.cpp",  // 0305
    "header_reader.cpp", "name_line.cpp",     nullptr,
};
constexpr const char* kSendFiles[] = {
    "whole_send.cpp",  // 0401
    "staged_setup.cpp", "next_part.cpp", "send_checks.cpp", nullptr,
};
constexpr const char* kReceiveFiles[] = {
    "receive_scan.cpp",  // 0501
    "rejoin.cpp",       "staged_handover.cpp", "received_names.cpp", nullptr,
};
constexpr const char* kToolFiles[] = {
    "doscmd/main.cpp",  // 0601
    "split/main.cpp",  "recvzip/main.cpp", "relaynet/main.cpp", nullptr,
};

constexpr SourceFolder kFolders[] = {
    {"src/front/", 0x0100, kFrontFiles},     {"src/relay/", 0x0200, kRelayFiles},
    {"src/files/", 0x0300, kFilesFiles},     {"src/send/", 0x0400, kSendFiles},
    {"src/receive/", 0x0500, kReceiveFiles}, {"tools/", 0x0600, kToolFiles},
};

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
    for (int row = 0; folder.Files[row] != nullptr; ++row) {
      if (std::strcmp(rest, folder.Files[row]) == 0) {
        return static_cast<uint16_t>(folder.Number + row + 1);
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

void RuntimeError(int number, std::source_location where) {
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
