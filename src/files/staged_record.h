// The record of a staged transfer: what shows that this node set the transfer up.
//
// A staged header lies in NsvDir, where the network delivers files, so a staged header alone
// proves nothing: any node can send one. The set-up therefore also writes a record, NAME.STG,
// beside the file it stages, where its parts lie and where the receive runs that move it on are
// started: a directory the network does not write to. A receive run acts on a staged header only
// when the record beside the file it names holds the same name line, size and node and names
// this NsvDir; the final step deletes the record after the staged header.
//
// The record is written once, whole (a temporary file, then a rename), and never changed. Five
// lines, each ending in CR LF:
//
//   30k Part Transfer Record
//   REPORT.ZIP        the name line of the staged header
//   70000             the size of the file
//   7                 the destination node
//   D:\N1\NSV\        the NsvDir that holds the staged header
//
// A status tool lists the NAME.STG files of a directory, reads each with ReadStagedRecord and
// finds the transfer's progress in the staged header NAME.HDR of the NsvDir it names.
#pragma once

#include <cstdint>

#include "core/text.h"

struct StagedRecord {
  Text<79> NameLine;  // the file's name line, as in line 2 of its staged header
  int32_t Size;       // the file's size
  Text<6> Node;       // the destination node
  Text<30> NsvDir;    // the NsvDir that holds the staged header, closed with a backslash
};

// Writes the record at the path whole, through OutFile. 0, or the DOS error number of the
// failure; nothing of the record is left then.
int WriteStagedRecord(const Joined& path, const StagedRecord& record);

// True when the file at the path is a whole record: the mark, then four lines, the size in plain
// decimal, nothing after the last line end; the record then holds its fields. The file is read
// directly, not through a channel, so that a receive run can check a record while it holds a
// header open on InFile.
bool ReadStagedRecord(const Joined& path, StagedRecord& record);
