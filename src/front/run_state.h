// The one program-wide record. Every Part reads and writes its fields directly; the modes, the
// configuration lookup and the fatal stop take no arguments and give no results.
#pragma once

#include <cstdint>

#include "front/text.h"
#include "front/text_file.h"
#include "platform/dos.h"

// The size of one part of a transfer, "30k".
inline constexpr int32_t PartSize = 30720;

struct RunStateRecord {
  TextFile InFile;       // 1: the file being read: the relay configuration, then each header
  TextFile OutFile;      // 2: the file being written: headers, answer files, notice
  Text<79> FileName;     // 3: the file to send, or the file name read from a header
  Text<30> NsvDir;       // 4: the relay tool's non-source-verified files directory
  int32_t FileSize;      // 5: size of the file in bytes
  int16_t PartCount;     // 6: number of parts of the file
  int16_t NextPart;      // 7: the part a staged transfer sends next
  Text<6> StagedNode;    // 8: destination node as read from a staged header
  Text<6> Node;          // 9: destination node
  Text<3> PartText;      // 10: decimal text of a part number or of PartCount
  DosSearchRec Found;    // 11: the entry of the latest successful directory search
  Text<79> FullPath;     // 12: expanded path of a file name
  Text<67> DirPart;      // 13: directory part of FullPath, with its trailing backslash
  Text<8> NamePart;      // 14: base name part of FullPath
  Text<4> ExtPart;       // 15: extension part of FullPath, dot included
  Text<255> ConfigLine;  // 16: the configuration line that holds the directory
  int16_t NetNumCode;    // 17: result code of converting the network number text
  int16_t ConfigIndex;   // 18: counter of the configuration lookup
  int16_t ConfigStop;    // 19: flag of the configuration lookup
  int16_t NetNum;        // 20: the network number
  Text<255> ConfigPath;  // 21: path of the relay configuration file
  uint16_t TodayMonth;   // 22: month of the system date, 1 to 12
  uint16_t TodayDay;     // 23: day of the month of the system date, 1 to 31
  int16_t StagedMonth;   // 24: month as read from a staged header
  int16_t StagedDay;     // 25: day of the month as read from a staged header
  int16_t DosStatus;     // 26: result of the latest directory search or command start
};

extern RunStateRecord RunState;

// The low 16 bits of a 32-bit number, as every 16-bit field keeps them.
inline int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}
