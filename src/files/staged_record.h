// The record of a staged transfer: what shows that this node set the transfer up.
//
// A staged header lies in NsvDir, where the network delivers files, so a staged header alone
// proves nothing: any node can send one. The set-up therefore also writes a record, NAME.STG,
// beside the file it stages, where its parts lie and where the receive runs that move it on are
// started: a directory the network does not write to. A receive run acts on a staged header only
// when the record beside the file it names holds the same name line, size and node and names
// this NsvDir; the final step deletes the record after the staged header.
//
// The record is written whole (a temporary file, then a rename) by the set-up, and again only
// when a step's failure line changes. Five lines, then the check lines of the file and of each of
// its parts (files/transfer_checks.h), then the failure line while it fails, each line ending in
// CR LF:
//
//   30k Part Transfer Record
//   REPORT.ZIP           the name line of the staged header
//   70000                the size of the file
//   7                    the destination node
//   D:\N1\NSV\           the NsvDir that holds the staged header
//   CRC32 1A2B3C4D       the whole file, as the set-up read it
//   CRC32 .000 89ABCDEF  part .000, then one line for each part in order, nothing after
//
//   Failing since 2026-03-11: node 9 is not on the network
//                        only while the relay tool refuses the transfer's steps: the day of the
//                        first refusal and the latest one's reason (the relay tool's first line
//                        on its standard error); the record is rewritten whole when it changes
//
// The last step writes the checks into the rejoin header. A record of the five lines alone,
// written by an earlier version for a transfer still under way, is a whole record without checks:
// its rejoin header has the two lines, and the destination judges the file by its size.
//
// A status tool lists the NAME.STG files of a directory, reads each with ReadStagedRecord and
// finds the transfer's progress in the staged header NAME.HDR of the NsvDir it names.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

// A staged transfer whose steps the relay tool refuses: since when (the first refusal's date)
// and why (the latest refusal's reason).
struct StepFailure {
  bool Failing = false;
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  Joined Why;
};

// The failure line's own text, "Failing since YYYY-MM-DD: " and the reason.
Joined StepFailureLine(const StepFailure& failure);

struct StagedRecord {
  Text<79> NameLine;       // the file's name line, as in line 2 of its staged header
  int32_t Size;            // the file's size
  Text<6> Node;            // the destination node
  Text<30> NsvDir;         // the NsvDir that holds the staged header, closed with a backslash
  bool HasChecks = false;  // false for a record of the five lines alone
  TransferChecks Checks;   // when HasChecks: the file's and each of its parts', one per part
  StepFailure Failure;     // Failing: the relay tool refuses its steps
};

// Writes the record at the path whole, through OutFile, with its check lines when HasChecks. 0,
// or the DOS error number of the failure; nothing of the record is left then.
int WriteStagedRecord(const Joined& path, const StagedRecord& record);

// True when the file at the path is a whole record: the mark, then four lines, the size in plain
// decimal, then either nothing or the check lines of a file of that size (its check, then one
// for each part, nothing after the last line end); the record then holds its fields. The file is
// read directly, not through a channel, so that a receive run can check a record while it holds a
// header open on InFile.
bool ReadStagedRecord(const Joined& path, StagedRecord& record);
