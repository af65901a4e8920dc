// The one program-wide record. The modes, the configuration lookup and the fatal stop take no
// arguments and give no results: they work on these fields. Beside each field stand the parts of
// the program that write it; every other part only reads it. Helpers that only compute give
// their result back and write nothing here.
#pragma once

#include <cstdint>

#include "core/path_rule.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/dos.h"

struct RunStateRecord {
  // 1: the file being read: the relay configuration, then each header.
  //    Written by: the configuration lookup, the header reader, the line reading on it.
  TextFile InFile;
  // 2: the file being written: headers, answer files, notice.
  //    Written by: the transfer-file writers (file lines, staged header).
  TextFile OutFile;
  // 3: the file to send, or the file name read from a header.
  //    Written by: the dispatch (the send arguments), the header reader.
  Text<79> FileName;
  // 4: the relay tool's non-source-verified files directory.
  //    Written by: the configuration lookup.
  Text<30> NsvDir;
  // 5: size of the file in bytes.
  //    Written by: the dispatch (its search), the send checks (their search), the header reader.
  int32_t FileSize;
  // 6: number of parts of the file.
  //    Written by: the whole-file send, the receive scan's plan (a staged header of this node's).
  int16_t PartCount;
  // 7: the part a staged transfer sends next.
  //    Written by: the header reader.
  int16_t NextPart;
  // 8: destination node as read from a staged header.
  //    Written by: the header reader.
  Text<6> StagedNode;
  // 9: destination node.
  //    Written by: the dispatch (the send arguments), the daily step (from StagedNode).
  Text<6> Node;
  // 10: decimal text of PartCount for the send's console lines.
  //    Written by: the whole-file send.
  Text<3> PartText;
  // 11: the entry of the latest successful directory search of RunState.
  //    Written by: the directory search (SearchFirst, SearchNext) for the dispatch, the
  //    configuration lookup, the receive scan and the send checks' search for the file; every
  //    other search keeps a record of its own.
  DosSearchRec Found;
  // 12: expanded path of a file name.
  //    Written by: the path rule (SetPathParts), the judgement of a found rejoin header (the
  //    joined file in NsvDir).
  Text<79> FullPath;
  // 13: directory part of FullPath, with its trailing backslash.
  //    Written by: the path rule (SetPathParts), the judgement of a found rejoin header (NsvDir).
  Text<67> DirPart;
  // 14: base name part of FullPath.
  //    Written by: the path rule (SetPathParts), the judgement of a found rejoin header, the
  //    receive scan's plan (the found header's name).
  Text<8> NamePart;
  // 15: extension part of FullPath, dot included.
  //    Written by: the path rule (SetPathParts), the judgement of a found rejoin header, the
  //    receive scan's plan (".HDR").
  Text<4> ExtPart;
  // (16, 18, 19: the configuration line, counter and flag of the lookup are the relay
  //    configuration reader's own working values, relay/relay_config.h.)
  // 17: result code of converting the network number text.
  //    Written by: the configuration lookup.
  int16_t NetNumCode;
  // 20: the network number.
  //    Written by: the configuration lookup.
  int16_t NetNum;
  // 21: path of the relay configuration file.
  //    Written by: the configuration lookup.
  Text<255> ConfigPath;
  // 22: month of the system date, 1 to 12.
  //    Written by: the start-up.
  uint16_t TodayMonth;
  // 23: day of the month of the system date, 1 to 31.
  //    Written by: the start-up.
  uint16_t TodayDay;
  // 24: month as read from a staged header.
  //    Written by: the header reader.
  int16_t StagedMonth;
  // 25: day of the month as read from a staged header.
  //    Written by: the header reader.
  int16_t StagedDay;
  // 26: result of the latest directory search of RunState or command start.
  //    Written by: the start-up (0), the directory search, the outside commands (RunCommand).
  int16_t DosStatus;
  // 27: this node's number on its network (line 1 of its block of the relay configuration),
  //    1 to 65535; 0 when that line holds no such number.
  //    Written by: the configuration lookup.
  int32_t ThisNode;
};

extern RunStateRecord RunState;

// The path parts of the file the run works on (DirPart, NamePart, ExtPart), as the program hands
// them to the naming rules of its transfer files.
inline PathParts RunFileParts() {
  return PathParts{RunState.DirPart, RunState.NamePart, RunState.ExtPart};
}

// The low 16 bits of a 32-bit number, as every 16-bit field keeps them.
inline int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}
